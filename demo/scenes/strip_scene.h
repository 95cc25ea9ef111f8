// A 640 x 100 picture shown strip by strip in the upper half, a square lit by
// channel 7 below. An inline scene: the timeline draws it itself, in step 4.
#pragma once

#include <cstdint>

void stripScene(std::uint8_t endOrder);
