// The screen primitives: whole-buffer clear and copy, the palette and one DAC
// entry, the retrace wait, a line, and the program's own random generator.
//
// A buffer is the first byte of a 64 KiB region; pixel (x, y) is byte
// y * 320 + x and every offset is 16 bits, so offsets wrap inside the region.
// Nothing here clips or checks its arguments. The palette and the generator
// words they work on are the show's state (state/show_state.h).
#pragma once

#include <cstdint>

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr std::uint32_t bufferBytes = 65536;
constexpr std::uint32_t frameBytes = 64000;

void clearBuffer(std::uint8_t* buffer);
void copyBuffer(const std::uint8_t* source, std::uint8_t* destination);
void uploadPalette();
void setColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void waitRetrace();
void drawLine(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint8_t colour, std::uint8_t* buffer);
std::uint16_t nextRandom(std::uint16_t limit);
