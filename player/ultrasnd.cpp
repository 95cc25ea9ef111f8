#include "player/ultrasnd.h"

#include <array>
#include <cstring>

#include "platform/pc.h"
#include "player/player_state.h"

namespace {

constexpr char variableName[] = "ULTRASND";
constexpr std::size_t valueChars = 12;
// DOS keeps an environment block within 32 KiB; the walk never goes further.
constexpr std::size_t environmentLimit = 0x8000;
constexpr std::array<std::uint16_t, 6> portTable = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};

using Value = std::array<char, valueChars + 1>;

// The variable's value cut after 12 characters; empty when it is absent.
Value readVariable() {
  Value value{};
  const std::uint8_t* psp = pc::memoryAt(platform::Dos::pspSegment);
  const auto environment = static_cast<std::uint16_t>(psp[0x2C] | (psp[0x2D] << 8));
  const std::uint8_t* block = pc::memoryAt(environment);
  std::size_t at = 0;
  while (at < environmentLimit && block[at] != 0) {
    const std::uint8_t* entry = block + at;
    if (std::memcmp(entry, variableName, 8) == 0 && entry[8] == '=') {
      for (std::size_t i = 0; i < valueChars && entry[9 + i] != 0; ++i) {
        value[i] = static_cast<char>(entry[9 + i]);
      }
      return value;
    }
    while (at < environmentLimit && block[at] != 0) ++at;
    ++at;
  }
  return value;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Index of the character after the count-th comma found from index 1 on, or
// -1 when the value has fewer commas.
int fieldAfterComma(const Value& value, int count) {
  for (std::size_t i = 1; i < valueChars && value[i] != 0; ++i) {
    if (value[i] == ',' && --count == 0) return static_cast<int>(i) + 1;
  }
  return -1;
}

// One digit ended by a comma (or the end of the value), or two digits of
// which the first is 1.
std::uint8_t fieldNumber(const Value& value, int k) {
  if (k < 0 || k >= static_cast<int>(valueChars)) return 0;
  const char first = value[static_cast<std::size_t>(k)];
  const char second = value[static_cast<std::size_t>(k) + 1];
  if (!isDigit(first)) return 0;
  if (second == ',' || second == 0) return static_cast<std::uint8_t>(first - '0');
  if (first == '1' && isDigit(second)) return static_cast<std::uint8_t>(10 + (second - '0'));
  return 0;
}

}  // namespace

std::uint16_t ultrasndPort() {
  const Value value = readVariable();
  const char digit = value[1];
  if (value[0] == 0 || digit < '1' || digit > '6') return 0;
  return portTable[static_cast<std::size_t>(digit - '1')];
}

std::uint8_t ultrasndDma() {
  const Value value = readVariable();
  return fieldNumber(value, fieldAfterComma(value, 1));
}

std::uint8_t ultrasndIrq() {
  const Value value = readVariable();
  return fieldNumber(value, fieldAfterComma(value, 3));
}

void setCardPort(std::uint16_t port) {
  cardPort = port;
}

void setCardDma(std::uint8_t channel) {
  cardDma = channel;
}

void setCardIrq(std::uint8_t irq) {
  cardIrq = irq;
}
