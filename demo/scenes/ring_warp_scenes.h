// The two white-on-black scenes of steps 16 and 17, both driven by the same two
// sums of channel levels: the wobbling disc (ringScene) and the streaks of a
// sine folded into itself three times (warpScene). Inline scenes: the timeline
// draws them itself.
#pragma once

#include <cstdint>

void ringScene(std::uint8_t endOrder);
void warpScene(std::uint8_t endOrder);
