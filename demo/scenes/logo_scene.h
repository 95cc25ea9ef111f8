// The logo picture over two white rectangles that circle with channel 6 and
// jump apart on loud notes of channel 7; the first scene of step 13.
#pragma once

#include <cstdint>

// The rectangles circle by the square of logoCircleChannel's level shifted
// right by logoCircleShift, at least a step a frame, and jump apart while
// logoJumpChannel's level is above logoJumpAbove.
constexpr std::uint16_t logoCircleChannel = 6;
constexpr int logoCircleShift = 9;
constexpr std::uint16_t logoJumpChannel = 7;
constexpr int logoJumpAbove = 32;

void logoScene(std::uint8_t endOrder);
