// A white square on black that jumps left as channels 5 and 7 get louder, and
// shrinks to a quarter during the scene's last order; the second scene of
// step 14.
#pragma once

#include <cstdint>

// A program-wide scratch word, 0 at start, that the square adds to its column.
// The crossing bars' vertical-bar loop leaves in it the width minus one of the
// last bar it drew, so after step 13 the square stands 3, 9 or 15 pixels right
// of its place.
extern std::uint16_t squareShift;

void jumpingSquareScene(std::uint8_t endOrder);
