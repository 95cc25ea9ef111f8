// The crackling wire: a polyline of 16 points drawn clean and twice jittered.
// edgeWireScene adds grey bars growing in from both edges with channel 0.
#pragma once

#include <cstdint>

// The wire jumps to a random phase once in (wireJumpOdds - level) frames, on
// average, of wireJumpChannel's level; the edge bars grow with the square of
// wireEdgeChannel's level.
constexpr int wireJumpOdds = 64;
constexpr std::uint16_t wireJumpChannel = 1;
constexpr std::uint16_t wireEdgeChannel = 0;

// 0 .. n - 1, from the wire's own generator lcgSeed (state/show_state.h).
std::uint16_t lcgRandom(std::uint16_t n);

void wireScene(std::uint8_t endOrder);
void edgeWireScene(std::uint8_t endOrder);
