// Four white triangles on black swinging with channels 1 and 3: two facing
// each other across the centre column, two on their sides at the left edge.
// The second scene of step 11, and one of the random interludes' routines.
#pragma once

#include <cstdint>

// The swing takes an extra step only at triangleStepLevel of
// triangleStepChannel, and one for each 1 << triangleTurnShift of
// triangleTurnChannel's level.
constexpr std::uint16_t triangleStepChannel = 1;
constexpr int triangleStepLevel = 64;
constexpr std::uint16_t triangleTurnChannel = 3;
constexpr int triangleTurnShift = 5;

void triangleScene(std::uint8_t endOrder);
