// The picture shows through in one-pixel columns picked by a wave along a
// drifting path, thinned out as channel 1 gets louder; the first scene of
// step 14.
#pragma once

#include <array>
#include <cstdint>

// The columns drift by columnRevealDriftStep less a step for each
// 1 << columnRevealDriftShift of the levels of columnRevealDriftChannels (each
// its own phase), backwards above columnRevealDriftStep << columnRevealDriftShift;
// columnRevealSliceChannel's level thins them out.
constexpr std::array<std::uint16_t, 2> columnRevealDriftChannels{7, 5};
constexpr int columnRevealDriftStep = 8;
constexpr int columnRevealDriftShift = 2;
constexpr std::uint16_t columnRevealSliceChannel = 1;

void columnRevealScene(std::uint8_t endOrder);
