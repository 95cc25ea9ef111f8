#include "demo/scenes/column_reveal_scene.h"

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

// Rows 0..198: the bottom row is never copied and stays black.
constexpr int copiedRows = 199;

int low8(int v) {
  return v & 0xFF;
}

}  // namespace

void columnRevealScene(std::uint8_t endOrder) {
  do {
    phase1 = static_cast<std::uint16_t>(
        phase1 + columnRevealDriftStep -
        (music.channelLevel(columnRevealDriftChannels[0]) >> columnRevealDriftShift));
    phase2 = static_cast<std::uint16_t>(
        phase2 + columnRevealDriftStep -
        (music.channelLevel(columnRevealDriftChannels[1]) >> columnRevealDriftShift));
    const int thr = 3 * music.channelLevel(columnRevealSliceChannel);
    const std::int16_t* w = waveTable1;
    const int drift = w[low8(phase2)] + phase2;
    std::uint16_t shown[screenWidth];
    int count = 0;
    for (int x = 0; x < screenWidth; ++x) {
      const int a = w[low8(2 * phase1 + 16 * x)];
      const int i = low8(drift + x + a);
      if (w[255 - i] > thr) shown[count++] = static_cast<std::uint16_t>(x);
    }
    for (int y = 0; y < copiedRows; ++y) {
      const std::uint8_t* from = pictureBuffer + y * screenWidth;
      std::uint8_t* to = backBuffer + y * screenWidth;
      for (int n = 0; n < count; ++n) to[shown[n]] = from[shown[n]];
    }
    waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
