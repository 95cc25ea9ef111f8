// The picture shows through in one-pixel columns picked by a wave along a
// drifting path, thinned out as channel 1 gets louder; the first scene of
// step 14.
#pragma once

#include <cstdint>

void columnRevealScene(std::uint8_t endOrder);
