// The codes of the packed stream as the packer writes them: each code is a
// fixed prefix followed by value bits, all most significant bit first.
//
//   0 + byte                literal
//   1 00 + A + length       match of length 4..16383
//   1 01 + A                match of length 3
//   1 10 + 4-bit rank       the byte whose value is the rank-th most recent
//   1 11 + B                match of length 2; B's all-ones value escapes:
//                           then 0 ends the stream, 1 does nothing
#pragma once

#include <array>
#include <cstdint>

namespace qzk {

struct Code {
  std::uint16_t prefix;
  std::uint8_t prefixBits;
  std::uint8_t valueBits;
  std::uint16_t offset;  // the value bits hold number - offset
  std::uint16_t first;   // the numbers the code holds
  std::uint16_t last;
  constexpr unsigned bits() const { return prefixBits + valueBits; }
};

constexpr unsigned literalBits = 9;
constexpr unsigned rankBits = 7;
constexpr unsigned codeTypeBits = 3;  // the 1 and the two selector bits
constexpr std::uint16_t longMatchType = 0b100;
constexpr std::uint16_t match3Type = 0b101;
constexpr std::uint16_t rankType = 0b110;
constexpr std::uint16_t match2Type = 0b111;
constexpr unsigned rankLimit = 16;

constexpr std::uint16_t maxDistanceA = 49120;
constexpr std::uint16_t maxDistanceB = 863;
constexpr std::uint16_t maxLength = 16383;

// Distance code A: a 3-bit selector, for selectors 3 and 4 one more bit.
constexpr std::array<Code, 10> distanceCodesA = {{
    {0b000, 3, 5, 1, 1, 32},
    {0b001, 3, 6, 33, 33, 96},
    {0b010, 3, 7, 97, 97, 224},
    {0b0110, 4, 8, 225, 225, 480},
    {0b0111, 4, 9, 481, 481, 992},
    {0b1000, 4, 10, 993, 993, 2016},
    {0b1001, 4, 11, 2017, 2017, 4064},
    {0b101, 3, 12, 4065, 4065, 8160},
    {0b110, 3, 13, 8161, 8161, 16352},
    {0b111, 3, 15, 16353, 16353, 49120},
}};

// Distance code B: a 2-bit selector; 353 + 511 is the escape, not a distance.
constexpr std::array<Code, 4> distanceCodesB = {{
    {0b00, 2, 5, 1, 1, 32},
    {0b01, 2, 6, 33, 33, 96},
    {0b10, 2, 8, 97, 97, 352},
    {0b11, 2, 9, 353, 353, 863},
}};

// The length of a long match. The last form holds any length as it stands;
// the packer uses it only above 251, where it is the only one.
constexpr std::array<Code, 7> lengthCodes = {{
    {0b0, 1, 1, 4, 4, 5},
    {0b1, 1, 3, 5, 6, 12},  // a value of 0 leads on to the longer forms
    {0b1000, 4, 4, 12, 13, 27},
    {0b100000001, 9, 5, 28, 28, 59},
    {0b1000000001, 10, 6, 60, 60, 123},
    {0b10000000001, 11, 7, 124, 124, 251},
    {0b10000000000, 11, 14, 0, 252, 16383},
}};

// The code of the table whose numbers hold n; n must be in the table.
template <std::size_t N>
constexpr const Code& codeFor(const std::array<Code, N>& table, unsigned n) {
  for (const Code& code : table) {
    if (n <= code.last) return code;
  }
  return table[N - 1];
}

constexpr std::uint16_t escapeValue = 511;

}  // namespace qzk
