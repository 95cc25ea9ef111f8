#include "demo/scenes/ripple_scene.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
int offsetForDistance(const std::int16_t* offsets, std::uint16_t word) {
  return offsets[std::min(word / 2, rippleDistances - 1)];
}

// Row 100 + y of backBuffer, with `across` the offset of every column.
void remapRow(int y, const std::int16_t* across, const std::uint8_t* picture, std::uint8_t* out) {
  std::uint16_t source[screenWidth];
  for (int c = 0; c < screenWidth; ++c) {
    const int o = across[c];
    auto r = static_cast<std::uint16_t>(y + 100 + o);
    if (r >= screenHeight - 1) r = screenHeight - 1;
    source[c] = static_cast<std::uint16_t>(c + o + screenWidth * r);
  }
  // Gathered into a row of its own and copied out: the back buffer lies a
  // multiple of 64 KiB from the picture, near the offsets being read, and
  // stores straight into it slowed the loads down (measured).
  std::uint8_t row[screenWidth];
  for (int c = 0; c < screenWidth; ++c) row[c] = picture[source[c]];
  std::memcpy(out, row, screenWidth);
}

void remap() {
  // Local copies, since the pixel stores may alias the show's state.
  const std::uint8_t* picture = pictureBuffer;
  std::int16_t offsets[rippleDistances];
  std::copy_n(rippleOffsets, rippleDistances, offsets);
  std::uint8_t* centreRow = backBuffer + 100 * screenWidth;
  // Rows 100 - j and 100 + j lie at the same distances, column by column:
  // column c = 160 + x takes the offset of distance entry (|x|, j).
  std::int16_t across[screenWidth];
  for (int j = 0; j <= 100; ++j) {
    for (int i = 0; i <= 160; ++i) {
      const auto o = static_cast<std::int16_t>(offsetForDistance(offsets, distanceAt(i, j)));
      if (i < 160) across[160 + i] = o;
      if (i > 0) across[160 - i] = o;
    }
    // Row 100 - j, then row 100 + j where there is one.
    const int rows = j > 0 && j < 100 ? 2 : 1;
    for (int k = 0; k < rows; ++k) {
      const int y = k == 0 ? -j : j;
      remapRow(y, across, picture, centreRow + screenWidth * y);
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
