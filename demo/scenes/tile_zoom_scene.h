// A kaleidoscope of the picture's top-left 65 x 65 corner at two breathing zooms, combined by AND.
// endOrder below 60 is the calm mode, 60 or more the lively one.
#pragma once

#include <cstdint>

void tileZoomScene(std::uint8_t endOrder);
