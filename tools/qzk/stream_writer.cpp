/*
 * Gathers codes in word_ and stores each word at the place reserved for it, behind which literals
 * may already stand; finish must come last.
 */
#include "tools/qzk/stream_writer.h"

#include <algorithm>

namespace qzk {

StreamWriter::StreamWriter(std::vector<std::uint8_t>& out) : out_(out) {
  reserveWord();
}

void StreamWriter::reserveWord() {
  wordAt_ = out_.size();
  out_.push_back(0);
  out_.push_back(0);
}

void StreamWriter::bits(std::uint32_t value, unsigned count) {
  // As many of the bits as the word has room for at a time.
  while (count > 0) {
    // With 14 bits used, a 5-bit code puts its top 2 bits here and its low 3 in the next word.
    const unsigned take = std::min(count, 16 - used_);
    count -= take;
    const std::uint32_t part = value >> count & ((1u << take) - 1);
    word_ = static_cast<std::uint16_t>(word_ | part << (16 - used_ - take));
    used_ += take;
    if (used_ == 16) {
      out_[wordAt_] = static_cast<std::uint8_t>(word_);
      out_[wordAt_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
      word_ = 0;
      used_ = 0;
      reserveWord();
    }
  }
}

void StreamWriter::finish() {
  if (used_ > 0) {
    out_[wordAt_] = static_cast<std::uint8_t>(word_);
    out_[wordAt_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
  } else if (wordAt_ + 2 == out_.size()) {
    // Only a place at the very end can go: with literals behind it, its two zero bytes stay.
    out_.resize(wordAt_);
  }
}

}  // namespace qzk
