#include "tools/qzk/match_finder.h"

#include <algorithm>
#include <bit>

#include "tools/qzk/kept_table.h"

namespace qzk {

namespace {

// The smallest power of two of at least `count` (one at least), at most `most`.
std::uint32_t powerOfTwoFor(std::size_t count, std::uint32_t most) {
  std::uint32_t size = 1;
  while (size < count && size < most) size <<= 1;
  return size;
}

}  // namespace

MatchFinder::MatchFinder(std::uint16_t maxDistance, std::uint16_t maxLength)
    : maxDistance_(maxDistance), maxLength_(maxLength) {}

void MatchFinder::start(std::span<const std::uint8_t> data) {
  data_ = data;
  position_ = 0;
  const std::uint32_t slots = powerOfTwoFor(2 * data.size(), 1u << 16);
  direct_ = slots == 1u << 16;
  headMask_ = std::max<std::uint32_t>(4, slots) - 1;
  hashShift_ = 32 - std::countr_zero(headMask_ + 1);
  fillTable(heads_, headMask_ + 1u, std::uint32_t{0});
  sizeTable(keys_, direct_ ? 0 : headMask_ + 1u);
  treeMask_ = powerOfTwoFor(data.size(), maxTreeSize) - 1;
  sizeTable(subtrees_, 2 * (treeMask_ + 1u));
  fillTable(knownFor_, std::min<std::size_t>(maxDistance_ + 1u, data.size()), none);
  sizeTable(knownLength_, knownFor_.size());
}

std::uint32_t& MatchFinder::head(std::uint32_t key) {
  if (direct_) return heads_[key];
  // Twice as many slots as positions: a free one is always near.
  for (std::uint32_t slot = (key * 0x9E3779B1u) >> hashShift_;; slot = (slot + 1) & headMask_) {
    if (heads_[slot] == 0) {
      keys_[slot] = static_cast<std::uint16_t>(key);
      return heads_[slot];
    }
    if (keys_[slot] == key) return heads_[slot];
  }
}

std::uint32_t MatchFinder::commonLength(std::uint32_t older, std::uint32_t from,
                                        std::uint32_t limit) const {
  const std::uint8_t* a = data_.data() + older;
  const std::uint8_t* b = data_.data() + position_;
  return static_cast<std::uint32_t>(std::mismatch(a + from, a + limit, b + from).first - a);
}

void MatchFinder::next(std::vector<Match>& matches) {
  const std::uint32_t p = position_;
  const std::uint32_t left = static_cast<std::uint32_t>(data_.size()) - p;
  if (left < 2) {
    ++position_;
    return;
  }
  const std::uint32_t limit = std::min(maxLength_, left);
  const std::uint32_t key = data_[p] | data_[p + 1] << 8;
  std::uint32_t& newest = head(key);
  std::uint32_t node = newest - 1;  // none when there is none yet
  newest = p + 1;

  // The new position becomes the root; the walk splits the old tree into the
  // part that sorts below it and the part that sorts above it. Every node
  // still to come shares at least min(smallerLength, largerLength) bytes.
  // The walk keeps where the next node of each part goes as an index, not a
  // pointer: under the sanitizers each store through a pointer is checked.
  std::size_t smallerSlot = 2 * std::size_t{p & treeMask_};
  std::size_t largerSlot = smallerSlot + 1;
  std::uint32_t smallerLength = 2;
  std::uint32_t largerLength = 2;
  std::uint32_t best = 1;
  for (unsigned steps = 0;; ++steps) {
    if (node == none || p - node > maxDistance_ || steps == walkLimit) {
      subtrees_[smallerSlot] = none;
      subtrees_[largerSlot] = none;
      break;
    }
    const std::uint32_t distance = p - node;
    std::uint32_t from = std::min(smallerLength, largerLength);
    if (knownFor_[distance] == p) from = std::max<std::uint32_t>(from, knownLength_[distance]);
    const std::uint32_t length = commonLength(node, std::min(from, limit), limit);
    if (p + 1 < data_.size()) {
      knownFor_[distance] = p + 1;
      knownLength_[distance] = static_cast<std::uint16_t>(length - 1);
    }
    if (length > best) {
      best = length;
      matches.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
    }
    if (length == limit) {
      // The node says nothing that the new root does not say closer: drop it.
      subtrees_[smallerSlot] = subtrees_[2 * std::size_t{node & treeMask_}];
      subtrees_[largerSlot] = subtrees_[2 * std::size_t{node & treeMask_} + 1];
      break;
    }
    if (data_[node + length] < data_[p + length]) {
      subtrees_[smallerSlot] = node;
      smallerSlot = 2 * std::size_t{node & treeMask_} + 1;
      node = subtrees_[smallerSlot];
      smallerLength = length;
    } else {
      subtrees_[largerSlot] = node;
      largerSlot = 2 * std::size_t{node & treeMask_};
      node = subtrees_[largerSlot];
      largerLength = length;
    }
  }
  ++position_;
}

}  // namespace qzk
