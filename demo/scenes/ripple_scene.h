// Circular waves running out from the centre through the picture, with a
// square flashed in the colour of channel 7's level.
#pragma once

#include <array>
#include <cstdint>

// The waves swell a step faster for each rippleSwellStep of the summed levels
// of rippleChannels, read in this order; the square shows while
// rippleSquareChannel's level is above rippleSquareAbove.
constexpr std::array<std::uint16_t, 3> rippleChannels{2, 1, 0};
constexpr int rippleSwellStep = 32;
constexpr std::uint16_t rippleSquareChannel = 7;
constexpr int rippleSquareAbove = 1;

void rippleScene(std::uint8_t endOrder);
