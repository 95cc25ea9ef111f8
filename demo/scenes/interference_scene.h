// Horizontal and vertical bands crossed into black, grey and near white. An
// inline scene: the timeline draws it itself, in step 9.
#pragma once

#include <cstdint>

void interferenceScene(std::uint8_t endOrder);
