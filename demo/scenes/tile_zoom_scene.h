// A kaleidoscope of the picture's top-left 65 x 65 corner at two breathing zooms, combined by AND.
// endOrder below 60 is the calm mode, 60 or more the lively one.
#pragma once

#include <array>
#include <cstdint>

// Calm, the zooms breathe a step faster for each 1 << tileZoomCalmShift of
// the levels of tileZoomCalmChannels; lively (from tileZoomLivelyFrom), for
// each 1 << tileZoomLivelyShift of the levels of tileZoomLivelyChannels.
constexpr std::uint8_t tileZoomLivelyFrom = 60;
constexpr std::array<std::uint16_t, 2> tileZoomCalmChannels{1, 2};
constexpr int tileZoomCalmShift = 4;
constexpr std::array<std::uint16_t, 2> tileZoomLivelyChannels{1, 3};
constexpr int tileZoomLivelyShift = 3;

void tileZoomScene(std::uint8_t endOrder);
