// The two white-on-black scenes of steps 16 and 17, both driven by the same two
// sums of channel levels: the wobbling disc (ringScene) and the streaks of a
// sine folded into itself three times (warpScene). Inline scenes: the timeline
// draws them itself.
#pragma once

#include <array>
#include <cstdint>

// The two sums, each of levels read in this order; each phase moves by its
// sum squared over ringWarpDivisor, at least ringLeastSteps a frame in the
// disc and 1 to warpMostSteps in the streaks.
constexpr std::array<std::uint16_t, 3> ringWarpChannelsA{5, 2, 1};
constexpr std::array<std::uint16_t, 3> ringWarpChannelsB{5, 3, 1};
constexpr int ringWarpDivisor = 32;
constexpr int ringLeastSteps = 2;
constexpr int warpMostSteps = 6;

void ringScene(std::uint8_t endOrder);
void warpScene(std::uint8_t endOrder);
