/*
 * Draws twelve black diamonds on a field of colour 63 and pulses the picture by rewriting the grey
 * palette each frame. One loudness formula sets both the brightness and, near the scene's end, the
 * radius of the circling. Each frame leaves backBuffer white again for the next. phase1 is shared
 * state and is not reset here, so the circling resumes from whatever value it holds.
 */
#include "demo/scenes/diamond_scene.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr int diamondCount = 12;
constexpr int radius = 80;
// Neighbouring homes are 160 apart in |x| + |y|, so the diamonds meet along their edges; no home
// lies at (160, 100), which leaves the centre white.
constexpr std::int16_t homeX[diamondCount] = {80, 80, 0, 0, 0, 240, 240, 320, 320, 320, 160, 160};
constexpr std::int16_t homeY[diamondCount] = {20,  180, 100, -60, 260, 20,
                                              180, 100, -60, 260, -60, 260};

void fillWhite() {
  std::memset(backBuffer, 63, frameBytes);
}

// Colour 0 over |x - cx| + |y - cy| <= 80, clipped to the screen pixel by pixel.
void drawDiamond(int cx, int cy) {
  const int top = std::max(0, cy - radius);
  const int bottom = std::min(screenHeight - 1, cy + radius);
  for (int y = top; y <= bottom; ++y) {
    const int half = radius - (y < cy ? cy - y : y - cy);
    const int left = std::max(0, cx - half);
    const int right = std::min(screenWidth - 1, cx + half);
    if (left <= right)
      std::memset(backBuffer + y * screenWidth + left, 0,
                  static_cast<std::size_t>(right - left + 1));
  }
}

// 0..256 for the player's levels.
int loudness() {
  const int s = levelSum(diamondChannels);
  return static_cast<std::uint16_t>(s * s) >> diamondLoudShift;
}

}  // namespace

void diamondScene(std::uint8_t endOrder) {
  greyRamp63();
  fillWhite();
  std::int16_t px[diamondCount];
  std::int16_t py[diamondCount];
  std::copy(std::begin(homeX), std::end(homeX), px);
  std::copy(std::begin(homeY), std::end(homeY), py);
  do {
    // An endOrder of 0 makes the bound -4, so the interlude's one-frame calls move the diamonds at
    // once.
    if (music.currentOrder() > endOrder - 4) {
      ++phase1;
      const int s = loudness();
      const long double t = static_cast<long double>(phase1) / 6;
      for (int j = 0; j < diamondCount; ++j) {
        px[j] = static_cast<std::int16_t>(homeX[j] + roundEven(s * sinl(t + j)));
        py[j] = static_cast<std::int16_t>(homeY[j] + roundEven(s * cosl(t + j)));
      }
    }
    for (int j = 0; j < diamondCount; ++j) drawDiamond(px[j], py[j]);
    const int k = loudness();
    waitRetrace();
    for (int i = 0; i <= 63; ++i) {
      // At a loudness of 8, grey 40 shows as 40 * 8 >> 4 = 20; at 0 the whole screen is black.
      const auto v = static_cast<std::uint8_t>(std::min(63, (i * k) >> diamondRampShift));
      setColor(static_cast<std::uint8_t>(i), v, v, v);
    }
    copyBuffer(backBuffer, screen);
    fillWhite();
  } while (!sceneEnds(endOrder));
}
