// Horizontal and vertical bands crossed into black, grey and near white. An
// inline scene: the timeline draws it itself, in step 9.
#pragma once

#include <array>
#include <cstdint>

// The rows slide by the square of the summed levels of interferenceRowChannels
// (read in this order) over interferenceRowDivisor; the columns by the square
// of interferenceColumnChannel's level over interferenceColumnDivisor.
constexpr std::array<std::uint16_t, 2> interferenceRowChannels{7, 6};
constexpr int interferenceRowDivisor = 256;
constexpr std::uint16_t interferenceColumnChannel = 10;
constexpr int interferenceColumnDivisor = 128;

void interferenceScene(std::uint8_t endOrder);
