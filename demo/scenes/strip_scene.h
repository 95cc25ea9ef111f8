// A 640 x 100 picture shown strip by strip in the upper half, a square lit by
// channel 7 below. An inline scene: the timeline draws it itself, in step 4.
#pragma once

#include <cstdint>

// The square below the strips shows while stripSquareChannel's level is
// above stripSquareAbove, in the colour of the level.
constexpr std::uint16_t stripSquareChannel = 7;
constexpr int stripSquareAbove = 1;

void stripScene(std::uint8_t endOrder);
