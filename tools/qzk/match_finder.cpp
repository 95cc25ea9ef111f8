#include "tools/qzk/match_finder.h"

#include <algorithm>

namespace qzk {

MatchFinder::MatchFinder(std::span<const std::uint8_t> data, std::uint16_t maxDistance,
                         std::uint16_t maxLength)
    : data_(data),
      maxDistance_(maxDistance),
      maxLength_(maxLength),
      heads_(1u << 16, none),
      smaller_(treeSize, none),
      larger_(treeSize, none),
      knownFor_(maxDistance + 1u, none),
      knownLength_(maxDistance + 1u, 0) {}

std::uint32_t MatchFinder::commonLength(std::uint32_t older, std::uint32_t from,
                                        std::uint32_t limit) const {
  const std::uint8_t* a = data_.data() + older;
  const std::uint8_t* b = data_.data() + position_;
  std::uint32_t n = from;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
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
  std::uint32_t node = heads_[key];
  heads_[key] = p;

  // The new position becomes the root; the walk splits the old tree into the
  // part that sorts below it and the part that sorts above it. Every node
  // still to come shares at least min(smallerLength, largerLength) bytes.
  std::uint32_t* smallerSlot = &smaller_[p % treeSize];
  std::uint32_t* largerSlot = &larger_[p % treeSize];
  std::uint32_t smallerLength = 2;
  std::uint32_t largerLength = 2;
  std::uint32_t best = 1;
  for (unsigned steps = 0;; ++steps) {
    if (node == none || p - node > maxDistance_ || steps == walkLimit) {
      *smallerSlot = none;
      *largerSlot = none;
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
      *smallerSlot = smaller_[node % treeSize];
      *largerSlot = larger_[node % treeSize];
      break;
    }
    if (data_[node + length] < data_[p + length]) {
      *smallerSlot = node;
      smallerSlot = &larger_[node % treeSize];
      node = *smallerSlot;
      smallerLength = length;
    } else {
      *largerSlot = node;
      largerSlot = &smaller_[node % treeSize];
      node = *largerSlot;
      largerLength = length;
    }
  }
  ++position_;
}

}  // namespace qzk
