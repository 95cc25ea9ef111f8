/*
 * Gathers bits in word_ and stores each full word, low byte first, in the two zero bytes set aside
 * for it earlier, behind which any literals have since been added.
 */
#include "tools/qzk/stream_writer.h"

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
  for (unsigned i = count; i-- > 0;) {
    if ((value >> i) & 1u) word_ = static_cast<std::uint16_t>(word_ | 0x8000u >> used_);
    if (++used_ == 16) {
      out_[wordAt_] = static_cast<std::uint8_t>(word_);
      out_[wordAt_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
      word_ = 0;
      used_ = 0;
      reserveWord();
    }
  }
}

void StreamWriter::finish() {
  // With no bits pending, the place is removed only if it is still last; cutting it after a
  // literal would lose the literal too.
  if (used_ > 0) {
    out_[wordAt_] = static_cast<std::uint8_t>(word_);
    out_[wordAt_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
  } else if (wordAt_ + 2 == out_.size()) {
    out_.resize(wordAt_);
  }
}

}  // namespace qzk
