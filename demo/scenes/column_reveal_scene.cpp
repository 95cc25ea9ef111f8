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
    // All ones for the columns shown: the rows are copied through the mask,
    // sixteen bytes at a time where the machine can.
    std::uint8_t shown[screenWidth];
    for (int x = 0; x < screenWidth; ++x) {
      const int a = w[low8(2 * phase1 + 16 * x)];
      const int i = low8(drift + x + a);
      shown[x] = w[255 - i] > thr ? 0xFF : 0;
    }
    // Local copies, since the stores may alias the show's state.
    const std::uint8_t* picture = pictureBuffer;
    std::uint8_t* buffer = backBuffer;
    for (int y = 0; y < copiedRows; ++y) {
      const std::uint8_t* from = picture + y * screenWidth;
      std::uint8_t* to = buffer + y * screenWidth;
      for (int x = 0; x < screenWidth; ++x) {
        to[x] = static_cast<std::uint8_t>((from[x] & shown[x]) | (to[x] & ~shown[x]));
      }
    }
    waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
