// Black and white stripes from the parity of quarter distances, flowing with channel 6.
#pragma once

#include <cstdint>

void stripeScene(std::uint8_t endOrder);
