// A hundred horizontal bars coloured by nested wave-table look-ups. An inline
// scene: the timeline draws it itself, in step 5.
#pragma once

#include <array>
#include <cstdint>

// The bars roll a step a frame for each barRollStep of the summed levels of
// barChannels (read in this order), at least one; in order barRushOrder a
// further step for each barRushStep of barRushChannel's level. barShiftChannel's
// level shifts the bars' waves.
constexpr std::array<std::uint16_t, 3> barChannels{2, 1, 0};
constexpr int barRollStep = 100;
constexpr std::uint8_t barRushOrder = 19;
constexpr std::uint16_t barRushChannel = 1;
constexpr int barRushStep = 32;
constexpr std::uint16_t barShiftChannel = 7;

void barScene(std::uint8_t endOrder);
