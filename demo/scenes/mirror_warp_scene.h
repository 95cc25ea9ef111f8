// The first scene: the picture through a lens mirrored about the centre column, turning with
// channels 0 to 2.
#pragma once

#include <cstdint>

void mirrorWarpScene(std::uint8_t endOrder);
