// Horizontal and vertical bands crossed into black, grey and near white; the inline scene of
// step 9.
#pragma once

#include <cstdint>

void interferenceScene(std::uint8_t endOrder);
