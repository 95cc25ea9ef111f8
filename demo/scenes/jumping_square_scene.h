// A white square on black that jumps left as channels 5 and 7 get louder, and
// shrinks to a quarter during the scene's last order; the second scene of
// step 14.
#pragma once

#include <array>
#include <cstdint>

// The square stands a step further left for each 1 << jumpingSquareShift of
// the summed levels of jumpingSquareChannels, read in this order.
constexpr std::array<std::uint16_t, 2> jumpingSquareChannels{7, 5};
constexpr int jumpingSquareShift = 4;

void jumpingSquareScene(std::uint8_t endOrder);
