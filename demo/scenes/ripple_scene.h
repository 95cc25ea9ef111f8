// Circular waves running out from the centre through the picture, with a
// square flashed in the colour of channel 7's level.
#pragma once

#include <cstdint>

void rippleScene(std::uint8_t endOrder);
