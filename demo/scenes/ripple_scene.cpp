#include "demo/scenes/ripple_scene.h"

#include <algorithm>
#include <cstdlib>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

void buildRippleOffsets(int amp) {
  for (int i = 0; i < rippleDistances; ++i) {
    const auto w = static_cast<std::uint16_t>((phase1 + i) * 15);
    // 30 sin(w degrees) is an integer at 30, 90, 150... degrees, where the
    // truncation follows the last bit: each step is rounded as the x87 rounds it.
    const long double angle = extended(extended(w * pi) / 180);
    const std::int32_t t = truncToZero(extended(30 * extended(sinl(angle))));
    // t * amp is exact, so integer division truncates as the real quotient would.
    rippleOffsets[i] = static_cast<std::int16_t>(t * amp / 20);
  }
}

// The offset for distance entry `word` of distanceTable (twice the distance).
// Entries the timeline builds stay below 400; larger ones read the last offset.
int offsetForDistance(std::uint16_t word) {
  return rippleOffsets[std::min(word / 2, rippleDistances - 1)];
}

void remap() {
  std::uint8_t* out = backBuffer;
  int rowOffsets[161];
  for (int y = -100; y < 100; ++y) {
    for (int i = 0; i <= 160; ++i) rowOffsets[i] = offsetForDistance(distanceAt(i, std::abs(y)));
    for (int x = -160; x < 160; ++x) {
      const int o = rowOffsets[std::abs(x)];
      auto r = static_cast<std::uint16_t>(y + 100 + o);
      if (r >= screenHeight - 1) r = screenHeight - 1;
      const auto src = static_cast<std::uint16_t>(160 + x + o + screenWidth * r);
      *out++ = pictureBuffer[src];
    }
  }
}

void drawLevelSquare() {
  const std::uint8_t l = music.channelLevel(rippleSquareChannel);
  if (l <= rippleSquareAbove) return;
  const int x0 = music.currentRow() < 52 ? 40 : 240;
  for (int i = 0; i < 40; ++i) std::fill_n(backBuffer + (80 + i) * screenWidth + x0, 40, l);
}

}  // namespace

void rippleScene(std::uint8_t endOrder) {
  do {
    const int s = levelSum(rippleChannels);
    phase1 = static_cast<std::uint16_t>(phase1 + s / rippleSwellStep);
    const std::int32_t amp = roundEven(5 * sinl(static_cast<long double>(phase1) / 10)) + 5;
    phase1 = static_cast<std::uint16_t>(phase1 + 1);
    buildRippleOffsets(amp);
    remap();
    drawLevelSquare();
    waitRetrace();
    copyBuffer(backBuffer, screen);
  } while (!sceneEnds(endOrder));
}
