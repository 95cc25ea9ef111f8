// Writes the packed stream: codes go into 16-bit little-endian bit words, most
// significant bit first, and literal bytes go between the words exactly where
// the decoder meets them. The decoder loads the next word as soon as it has
// used the last bit of the one before, so the next word's place is kept at
// the point where the previous one filled up, ahead of any later literal.
#pragma once

#include <cstdint>
#include <vector>

namespace qzk {

class StreamWriter {
 public:
  explicit StreamWriter(std::vector<std::uint8_t>& out);

  void bits(std::uint32_t value, unsigned count);  // count <= 16
  void literal(std::uint8_t byte) { out_.push_back(byte); }
  // Stores the last word; a word's place that no bit reached is given back.
  void finish();

 private:
  void reserveWord();

  std::vector<std::uint8_t>& out_;
  std::size_t wordAt_ = 0;
  std::uint16_t word_ = 0;
  unsigned used_ = 0;
};

}  // namespace qzk
