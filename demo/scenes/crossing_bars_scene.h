// Two horizontal and two vertical black bars on white, white again where they
// cross; a loud channel 7 switches a random bar between thin and thick. The
// second scene of step 13.
#pragma once

#include <cstdint>

// A bar changes while crossingBarsChannel's level is above crossingBarsAbove.
constexpr std::uint16_t crossingBarsChannel = 7;
constexpr int crossingBarsAbove = 28;

void crossingBarsScene(std::uint8_t endOrder);
