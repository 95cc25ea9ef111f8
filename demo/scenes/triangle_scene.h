// Four white triangles on black swinging with channels 1 and 3: two facing
// each other across the centre column, two on their sides at the left edge.
// The second scene of step 11, and one of the random interludes' routines.
#pragma once

#include <cstdint>

void triangleScene(std::uint8_t endOrder);
