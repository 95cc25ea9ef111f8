#include "demo/scenes/tile_zoom_scene.h"

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr int centre = 32160;  // pixel (160, 100)

// Fills `out` with the picture's top-left tile at zoom z, mirrored into the
// four quadrants about the centre. Row 0 and column 0 are never reached.
void tilePass(int z, std::uint8_t* out) {
  const std::uint8_t* picture = pictureBuffer;
  int columns[160];
  for (int x = 0; x < 160; ++x) columns[x] = ((64 * x) / z) % 64;
  for (int y = 0; y < 100; ++y) {
    const int sy = ((64 * y) / z) % 64;
    const std::uint8_t* below = picture + screenWidth * sy;
    const std::uint8_t* above = picture + screenWidth * (64 - sy);
    std::uint8_t* down = out + centre + screenWidth * y;
    std::uint8_t* up = out + centre - screenWidth * y;
    for (int x = 0; x < 160; ++x) {
      const int sx = columns[x];
      down[x] = below[sx];
      up[x] = above[sx];
      up[-x] = above[64 - sx];
      down[-x] = below[64 - sx];
    }
  }
}

}  // namespace

void tileZoomScene(std::uint8_t endOrder) {
  do {
    if (endOrder < tileZoomLivelyFrom) {
      phase1 = static_cast<std::uint16_t>(
          phase1 + (music.channelLevel(tileZoomCalmChannels[0]) >> tileZoomCalmShift));
      phase2 = static_cast<std::uint16_t>(
          phase2 + (music.channelLevel(tileZoomCalmChannels[1]) >> tileZoomCalmShift));
    } else {
      const int a = music.channelLevel(tileZoomLivelyChannels[0]) >> tileZoomLivelyShift;
      const int b = music.channelLevel(tileZoomLivelyChannels[1]) >> tileZoomLivelyShift;
      phase1 = static_cast<std::uint16_t>(phase1 + (a >> 2) + b);
      phase2 = static_cast<std::uint16_t>(phase2 + (b >> 2) + a);
    }
    tilePass(roundEven(38 * sinl(static_cast<long double>(phase1) / 6)) + 64, backBuffer);
    tilePass(roundEven(38 * cosl(static_cast<long double>(phase2) / 6)) + 64, scratchBuffer);
    for (int i = 1; i <= 64000; ++i) backBuffer[i] &= scratchBuffer[i];
    waitRetrace();
    copyBuffer(backBuffer, screen);
  } while (!sceneEnds(endOrder));
}
