#include "demo/scenes/bar_scene.h"

#include <algorithm>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

// The bar's colour: the low byte of the sum, a seventh of it, at most 15. A
// sum that reads a negative entry past waveTable1 wraps to 251..255 and so
// shows as 15, the brightest grey.
std::uint8_t barColour(int sum) {
  const int c = static_cast<std::uint8_t>(sum) / 7;
  return static_cast<std::uint8_t>(std::min(c, 15));
}

}  // namespace

void barScene(std::uint8_t endOrder) {
  do {
    int s = levelSum(barChannels) / barRollStep;
    if (s == 0) s = 1;
    if (music.currentOrder() == barRushOrder) s += music.channelLevel(barRushChannel) / barRushStep;
    phase1 = static_cast<std::uint16_t>(phase1 + s);
    if (phase1 > 900) phase1 = 1;
    const int v = music.channelLevel(barShiftChannel);
    const int t = phase1;
    for (int r = 0; r < 100; ++r) {
      const int a = waveAt(1, static_cast<std::uint16_t>(t + r + waveAt(0, t) + 25 + v));
      const int b = waveAt(0, static_cast<std::uint16_t>(t + r + v + a + 30));
      const std::uint8_t c = barColour(waveAt(1, static_cast<std::uint16_t>(t + v)) + b + 55);
      std::fill_n(backBuffer + 2 * r * screenWidth, 2 * screenWidth, c);
    }
    copyBuffer(backBuffer, screen);
  } while (!sceneEnds(endOrder));
}
