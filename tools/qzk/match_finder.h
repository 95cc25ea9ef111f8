// Finds, at each position of the input in turn, the closest earlier match of
// every length: a binary tree of the earlier positions per two-byte prefix,
// sorted by what follows and with newer positions nearer its root.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qzk {

struct Match {
  std::uint16_t length;
  std::uint16_t distance;
};

class MatchFinder {
 public:
  MatchFinder(std::uint16_t maxDistance, std::uint16_t maxLength);

  // Goes to the first position of `data`, which must outlive the walk. The
  // tables of the input before are kept for this one, so that packing one
  // small input after another allocates nothing new.
  void start(std::span<const std::uint8_t> data);

  // Appends the matches at the current position (length 2 and more, each
  // longer and farther back than the one before, each the closest of its
  // length) and moves to the next position.
  void next(std::vector<Match>& matches);

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFF;
  static constexpr std::uint32_t maxTreeSize = 1u << 16;  // above the longest distance
  // A walk past this many nodes stops; inputs that are not built to defeat
  // the tree never come near it.
  static constexpr unsigned walkLimit = 1u << 14;

  std::uint32_t commonLength(std::uint32_t older, std::uint32_t from, std::uint32_t limit) const;

  std::span<const std::uint8_t> data_;
  std::uint32_t maxDistance_;
  std::uint32_t maxLength_;
  std::uint32_t position_ = 0;
  // The newest position + 1 (0: none yet) of a two-byte prefix.
  std::uint32_t& head(std::uint32_t key);

  // Per two-byte prefix, the newest position + 1 (0: none yet): a table of
  // every prefix for a large input, else a hash table twice the input's
  // size, whose slots also hold their prefix.
  bool direct_ = false;
  std::uint32_t headMask_ = 0;
  int hashShift_ = 0;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint16_t> keys_;
  // Per position (mod the tree's size, a power of two no larger than the
  // input needs), the two subtrees; each is written before it is read, so
  // neither is filled first. Small inputs pay for small tables.
  std::uint32_t treeMask_ = 0;
  // Position i's subtree that sorts below it is at 2i, the one above at 2i + 1.
  std::vector<std::uint32_t> subtrees_;
  // What the previous position learnt about each distance: a match at
  // distance d of length L there is one of at least L - 1 here. Distances
  // stop short of the input's length.
  std::vector<std::uint32_t> knownFor_;
  std::vector<std::uint16_t> knownLength_;
};

}  // namespace qzk
