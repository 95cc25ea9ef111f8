// The random interludes of steps 15 and 21: every frame one frame of the tile
// zoom, the triangles or the diamonds, switching now and then at random. An
// inline scene: the timeline draws it itself, calling those scene routines.
#pragma once

#include <cstdint>

void randomInterlude(std::uint8_t endOrder);
