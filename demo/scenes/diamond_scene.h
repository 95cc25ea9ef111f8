// Twelve black diamonds on white whose brightness pulses with channels 6 and
// 7; in the scene's last four orders they circle their homes. Step 10, and one
// of the random interludes' routines.
#pragma once

#include <cstdint>

void diamondScene(std::uint8_t endOrder);
