// A white square on black that jumps left as channels 5 and 7 get louder, and
// shrinks to a quarter during the scene's last order; the second scene of
// step 14.
#pragma once

#include <cstdint>

void jumpingSquareScene(std::uint8_t endOrder);
