// A four-channel level meter: bars hanging from the top, as long and bright as
// the square of each level, and the same bars turned about the centre. An
// inline scene: the timeline draws it itself, in step 19.
#pragma once

#include <cstdint>

// The meter shows channels 0 .. levelBarChannels - 1.
constexpr int levelBarChannels = 4;

void levelBarScene(std::uint8_t endOrder);
