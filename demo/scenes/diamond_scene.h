// Twelve black diamonds on white whose brightness pulses with channels 6 and
// 7; in the scene's last four orders they circle their homes. Step 10, and one
// of the random interludes' routines.
#pragma once

#include <array>
#include <cstdint>

// The loudness: the square of the summed levels of diamondChannels (read in
// this order) shifted right by diamondLoudShift. Grey i of the ramp shows as
// i times the loudness shifted right by diamondRampShift, so the ramp is
// whole from a loudness of 1 << diamondRampShift.
constexpr std::array<std::uint16_t, 2> diamondChannels{7, 6};
constexpr int diamondLoudShift = 6;
constexpr int diamondRampShift = 4;

void diamondScene(std::uint8_t endOrder);
