#include "demo/scenes/stripe_scene.h"

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

std::int16_t wave(int index) {
  return waveTable1[static_cast<std::uint8_t>(index)];
}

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
  do {
    const int l = music.channelLevel(stripeFlowChannel);
    phase1 = static_cast<std::uint16_t>(phase1 + ((l * l) >> stripeFlowShift));
    // The terms that depend only on low8(x + y), and those of the whole frame.
    std::int16_t flowColumn[256];
    std::int16_t flowRow[256];
    for (int s = 0; s < 256; ++s) {
      flowColumn[s] = wave(static_cast<std::uint8_t>(wave(phase1 + 50 + s)));
      flowRow[s] = wave(phase1 + s);
    }
    const int base = wave(phase1);
    const int bend = wave(phase1 + 150) + 10;
    std::uint8_t* out = backBuffer;
    for (int y = 0; y < screenHeight; ++y) {
      for (int x = 0; x < screenWidth; ++x) {
        const auto s = static_cast<std::uint8_t>(x + y);
        const int col = wave(x + 20 + flowColumn[s]);
        const auto f = static_cast<std::uint16_t>(base + wave(bend + y + flowRow[s]));
        out[x] = table[static_cast<std::uint16_t>(table[f] * screenWidth + col)];
      }
      out += screenWidth;
    }
    waitRetrace();
    copyBuffer(backBuffer, screen);
  } while (!sceneEnds(endOrder));
}
