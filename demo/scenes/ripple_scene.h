// Circular waves running out from the centre through the picture, with a
// square flashed in the colour of channel 7's level.
#pragma once

#include <cstdint>

// The displacement for each distance from the centre, rebuilt every frame.
extern std::int16_t rippleOffsets[200];

void rippleScene(std::uint8_t endOrder);
