// The crackling wire: a polyline of 16 points drawn clean and twice jittered.
// edgeWireScene adds grey bars growing in from both edges with channel 0.
#pragma once

#include <cstdint>

// 0 .. n - 1, from the wire's own generator lcgSeed (demo/show_state.h).
std::uint16_t lcgRandom(std::uint16_t n);

void wireScene(std::uint8_t endOrder);
void edgeWireScene(std::uint8_t endOrder);
