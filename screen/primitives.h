// The screen primitives: whole-buffer clear and copy, the palette and one DAC
// entry, the retrace wait, a line, and the program's own random generator.
//
// A buffer is the first byte of a 64 KiB region; pixel (x, y) is byte
// y * 320 + x and every offset is 16 bits, so offsets wrap inside the region.
// Nothing here clips or checks its arguments.
#pragma once

#include <cstdint>

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr std::uint32_t bufferBytes = 65536;
constexpr std::uint32_t frameBytes = 64000;

// 256 entries of red, green, blue, 6-bit DAC values.
using Palette = std::uint8_t[768];
extern Palette workPalette;

extern std::uint16_t randomLow;
extern std::uint16_t randomHigh;

void clearBuffer(std::uint8_t* buffer);
void copyBuffer(const std::uint8_t* source, std::uint8_t* destination);
void uploadPalette();
void setColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void waitRetrace();
void drawLine(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint8_t colour, std::uint8_t* buffer);
std::uint16_t nextRandom(std::uint16_t limit);
