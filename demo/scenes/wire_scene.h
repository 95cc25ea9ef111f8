// The crackling wire: a polyline of 16 points drawn clean and twice jittered.
// edgeWireScene adds grey bars growing in from both edges with channel 0.
#pragma once

#include <cstdint>

// The wire's own generator: a 32-bit linear congruential one, never reseeded.
extern std::uint32_t lcgSeed;
// 0 .. n - 1.
std::uint16_t lcgRandom(std::uint16_t n);

void wireScene(std::uint8_t endOrder);
void edgeWireScene(std::uint8_t endOrder);
