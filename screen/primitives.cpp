/*
 * Fills, copies and draws into frames in plain memory, and drives the VGA palette and retrace
 * status through port I/O. The palette upload sends whatever workPalette holds at the call, so
 * that is filled first. The random generator carries its state between calls in randomHigh and
 * randomLow.
 */
#include "screen/primitives.h"

#include <cstring>

#include "state/show_state.h"
#include "platform/pc.h"

namespace {
constexpr std::uint16_t dacWriteIndex = 0x3C8;
constexpr std::uint16_t dacData = 0x3C9;
constexpr std::uint16_t inputStatus1 = 0x3DA;
constexpr std::uint8_t verticalRetrace = 0x08;
}  // namespace

void clearBuffer(std::uint8_t* buffer) {
  std::memset(buffer, 0, frameBytes);
}

void copyBuffer(const std::uint8_t* source, std::uint8_t* destination) {
  std::memcpy(destination, source, frameBytes);
}

void uploadPalette() {
  // One index write is enough: the DAC moves to the next entry after every third data byte.
  pc::outPort8(dacWriteIndex, 0);
  for (const std::uint8_t component : workPalette) pc::outPort8(dacData, component);
}

void setColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  pc::outPort8(dacWriteIndex, index);
  pc::outPort8(dacData, red);
  pc::outPort8(dacData, green);
  pc::outPort8(dacData, blue);
}

void waitRetrace() {
  while ((pc::inPort8(inputStatus1) & verticalRetrace) == 0) {
  }
  // Leaving only once the retrace has ended makes each call wait for a new one.
  while ((pc::inPort8(inputStatus1) & verticalRetrace) != 0) {
  }
}

void drawLine(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint8_t colour, std::uint8_t* buffer) {
  auto p = static_cast<std::uint16_t>(y1 * screenWidth + x1);
  std::uint16_t dx = x2 - x1;
  std::uint16_t sx = 1;
  if (x2 < x1) {
    dx = x1 - x2;
    // Adding 0xFFFF to a 16-bit offset wraps to one less, a step left.
    sx = 0xFFFF;
  }
  std::uint16_t dy = y2 - y1;
  std::uint16_t sy = screenWidth;
  if (y2 < y1) {
    dy = y1 - y2;
    sy = static_cast<std::uint16_t>(-screenWidth);
  }
  if (dy > dx) {
    std::uint16_t e = dy / 2;
    for (std::uint32_t n = dy + 1u; n > 0; --n) {
      buffer[p] = colour;
      p += sy;
      if (e < dx) {
        p += sx;
        e = static_cast<std::uint16_t>(e - dx + dy);
      } else {
        e -= dx;
      }
    }
  } else {
    // With dx 4 and dy 2, e runs 2, 0, 2, 0, 2, so the row advances after the second and fourth
    // pixels.
    std::uint16_t e = dx / 2;
    for (std::uint32_t n = dx + 1u; n > 0; --n) {
      buffer[p] = colour;
      p += sx;
      if (e < dy) {
        p += sy;
        e = static_cast<std::uint16_t>(e - dy + dx);
      } else {
        e -= dy;
      }
    }
  }
}

std::uint16_t nextRandom(std::uint16_t limit) {
  // From 0x0102 and 0x0304, a is 0x0204 and b 0x0103, so randomHigh becomes 0x0307. Two zero words
  // stay zero; limit must not be 0.
  const auto a = static_cast<std::uint16_t>(((randomHigh & 0xFF) << 8) | (randomLow & 0xFF));
  const auto b = static_cast<std::uint16_t>((randomHigh & 0xFF00) | (randomLow >> 8));
  randomHigh = static_cast<std::uint16_t>(a + b);
  randomLow = b;
  return randomHigh % limit;
}
