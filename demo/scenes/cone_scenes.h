// Black and white patterns drawn straight to the screen from warped look-ups
// into coneTable: against a fixed threshold, or against a sliding band.
#pragma once

#include <cstdint>

// The threshold pattern turns by the square of coneTurnChannel's level
// shifted right by coneTurnShift. In the band pattern the squares of
// coneDriftChannel's and coneBandChannel's levels, shifted right by
// coneBandShift, drift the pattern (while coneGateChannel plays no sample) and
// move the band.
constexpr std::uint16_t coneTurnChannel = 6;
constexpr int coneTurnShift = 8;
constexpr std::uint16_t coneDriftChannel = 1;
constexpr std::uint16_t coneBandChannel = 3;
constexpr std::uint16_t coneGateChannel = 4;
constexpr int coneBandShift = 9;

void coneThresholdScene(std::uint8_t endOrder);
void coneBandScene(std::uint8_t endOrder);
