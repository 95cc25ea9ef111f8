// Two horizontal and two vertical black bars on white, white again where they
// cross; a loud channel 7 switches a random bar between thin and thick. The
// second scene of step 13.
#pragma once

#include <cstdint>

void crossingBarsScene(std::uint8_t endOrder);
