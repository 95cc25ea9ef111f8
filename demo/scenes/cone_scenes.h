// Black and white patterns drawn straight to the screen from warped look-ups
// into coneTable: against a fixed threshold, or against a sliding band.
#pragma once

#include <cstdint>

void coneThresholdScene(std::uint8_t endOrder);
void coneBandScene(std::uint8_t endOrder);
