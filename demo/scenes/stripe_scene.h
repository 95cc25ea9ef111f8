// Black and white stripes from the parity of quarter distances, flowing with channel 6.
#pragma once

#include <cstdint>

// The stripes flow by the square of stripeFlowChannel's level shifted right
// by stripeFlowShift.
constexpr std::uint16_t stripeFlowChannel = 6;
constexpr int stripeFlowShift = 8;

void stripeScene(std::uint8_t endOrder);
