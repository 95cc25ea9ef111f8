// The first scene: the picture through a lens mirrored about the centre column, turning with
// channels 0 to 2.
#pragma once

#include <array>
#include <cstdint>

// The lens turns a step a frame for each mirrorWarpTurnStep of the summed
// levels of these channels, read in this order.
constexpr std::array<std::uint16_t, 3> mirrorWarpChannels{0, 2, 1};
constexpr int mirrorWarpTurnStep = 32;

void mirrorWarpScene(std::uint8_t endOrder);
