/*
 * Each frame adds thirty copies of one spot into backBuffer, copies the result to the screen and
 * clears backBuffer for the next frame. It needs buildSpotTable's table in pictureBuffer and an
 * empty backBuffer at the start.
 */
#include "demo/scenes/blob_scene.h"

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr int spotCount = 30;
constexpr int spotSize = 30;
// The peak lies at 128 = 113 + 15. Values reach 0 at distance 15, so the square cuts off nothing
// visible.
constexpr int spotTableCorner = 113;  // the table's central 30 x 30 square

void addSpot(int x, int y) {
  for (int r = 0; r < spotSize; ++r) {
    std::uint8_t* out = backBuffer + (y + r) * screenWidth + x;
    const std::uint8_t* spot = pictureBuffer + (spotTableCorner + r) * 256 + spotTableCorner;
    for (int c = 0; c < spotSize; ++c) {
      // Overlapping spots stop at 63, the brightest grey, instead of running past the ramp.
      out[c] = static_cast<std::uint8_t>(std::min(63, out[c] + spot[c]));
    }
  }
}

}  // namespace

void blobScene(std::uint8_t endOrder) {
  do {
    const int loud = levelSum(blobChannels);
    phase1 = static_cast<std::uint16_t>(phase1 + loud / blobMoveStep);
    const int v = music.channelLevel(blobSpreadChannel);
    const long double t = phase1;
    for (int i = 0; i < spotCount; ++i) {
      const long double l = v + i + 10;
      // x stays within 20..270 and y within 20..150, so a 30-pixel spot always fits the screen and
      // addSpot needs no clipping.
      const int x = 145 + roundEven(125 * sinl((t + l * cosl((t + i) / 10)) / 20));
      const int y = 85 + roundEven(65 * cosl((t + l * sinl((t + i) / 10)) / 20));
      addSpot(x, y);
    }
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
