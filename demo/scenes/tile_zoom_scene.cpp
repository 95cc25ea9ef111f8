#include "demo/scenes/tile_zoom_scene.h"

#include <cstring>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr int centre = 32160;    // pixel (160, 100)
constexpr int tileRows = 65;     // the picture's rows 0..64 are read
constexpr int drawnWidth = 319;  // columns 1..319

// Fills `out` with the picture's top-left tile at zoom z, mirrored into the
// four quadrants about the centre. Row 0 and column 0 are never reached.
void tilePass(int z, std::uint8_t* out) {
  // Local copies, since the pixel stores may alias the show's state.
  const std::uint8_t* picture = pictureBuffer;
  // The tile column that screen column 1 + i shows: 160 + x shows sx and
  // 160 - x shows 64 - sx; column 160 is written twice, and 64 - sx stays.
  std::uint8_t source[drawnWidth];
  for (int x = 0; x < 160; ++x) {
    const auto sx = static_cast<std::uint8_t>(((64 * x) / z) % 64);
    if (x > 0) source[159 + x] = sx;
    source[159 - x] = static_cast<std::uint8_t>(64 - sx);
  }
  // Every tile row as it shows across the screen, built once for all the
  // screen rows that show it.
  std::uint8_t zoomed[tileRows][drawnWidth];
  for (int r = 0; r < tileRows; ++r) {
    const std::uint8_t* from = picture + screenWidth * r;
    for (int i = 0; i < drawnWidth; ++i) zoomed[r][i] = from[source[i]];
  }
  for (int y = 0; y < 100; ++y) {
    const int sy = ((64 * y) / z) % 64;
    std::memcpy(out + centre + screenWidth * y - 159, zoomed[sy], drawnWidth);
    // Row 100 is written twice: its right half from row 64 - sy, written
    // after the left half's.
    if (y == 0) {
      std::memcpy(out + centre + 1, zoomed[64 - sy] + 160, drawnWidth - 160);
    } else {
      std::memcpy(out + centre - screenWidth * y - 159, zoomed[64 - sy], drawnWidth);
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
    // Local copies, since the stores may alias the show's state.
    std::uint8_t* back = backBuffer;
    const std::uint8_t* scratch = scratchBuffer;
    for (int i = 1; i <= 64000; ++i) back[i] &= scratch[i];
    waitRetrace();
    copyBuffer(backBuffer, screen);
  } while (!sceneEnds(endOrder));
}
