#include "demo/scenes/stripe_scene.h"

#include <cstring>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

void prepare() {
  for (int i = 1; i <= 31; ++i) {
    setColor(static_cast<std::uint8_t>(2 * i + 1), 63, 63, 63);
    setColor(static_cast<std::uint8_t>(2 * i), 0, 0, 0);
  }
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(8, k) + 9);
  // stripeTable: quarter distances from (128, 128).
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      const int dr = r - 128;
      const int dc = c - 128;
      pictureBuffer[r * 256 + c] =
          static_cast<std::uint8_t>(roundedSqrt(static_cast<std::uint32_t>(dr * dr + dc * dc)) / 4);
    }
  }
}

}  // namespace

void stripeScene(std::uint8_t endOrder) {
  prepare();
  const std::uint8_t* table = pictureBuffer;
  std::int16_t ring[waveRingLength];
  // The terms that depend only on low8(x + y), repeated like the ring so that
  // row y reads them from y on, and those of the whole frame.
  std::int16_t flowColumn[waveRingLength];
  std::int16_t flowRow[waveRingLength];
  std::uint16_t rowStart[256];
  std::uint8_t row[screenWidth];
  do {
    const int l = music.channelLevel(stripeFlowChannel);
    phase1 = static_cast<std::uint16_t>(phase1 + ((l * l) >> stripeFlowShift));
    // Local copies, since the pixel stores may alias the show's state.
    copyWaveRing(waveTable1, ring);
    const std::uint16_t phase = phase1;
    for (int s = 0; s < waveRingLength; ++s) {
      flowColumn[s] =
          ring[static_cast<std::uint8_t>(ring[static_cast<std::uint8_t>(phase + 50 + s)])];
      flowRow[s] = ring[static_cast<std::uint8_t>(phase + s)];
    }
    const int base = ring[static_cast<std::uint8_t>(phase)];
    const int bend = ring[static_cast<std::uint8_t>(phase + 150)] + 10;
    // The row offset the first table look-up gives, for every wave entry k:
    // table[base + waveTable1[k]] * 320, so that the pixel reads it in one step.
    for (int k = 0; k < 256; ++k) {
      rowStart[k] = static_cast<std::uint16_t>(table[static_cast<std::uint16_t>(base + ring[k])] *
                                               screenWidth);
    }
    std::uint8_t* out = backBuffer;
    for (int y = 0; y < screenHeight; ++y) {
      const std::int16_t* columnFlow = flowColumn + static_cast<std::uint8_t>(y);
      const std::int16_t* rowFlow = flowRow + static_cast<std::uint8_t>(y);
      for (int x = 0; x < screenWidth; ++x) {
        const int col = ring[static_cast<std::uint8_t>(x + 20 + columnFlow[x])];
        const int start = rowStart[static_cast<std::uint8_t>(bend + y + rowFlow[x])];
        row[x] = table[static_cast<std::uint16_t>(start + col)];
      }
      std::memcpy(out, row, screenWidth);
      out += screenWidth;
    }
    waitRetrace();
    copyBuffer(backBuffer, screen);
  } while (!sceneEnds(endOrder));
}
