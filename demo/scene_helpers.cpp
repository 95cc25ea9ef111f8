/*
 * Fills the work buffers with distance look-ups, loads grey palettes and answers the test that
 * closes a scene's frame loop. The three tables share one integer distance, rounded to nearest.
 * The spot and cone tables both fill pictureBuffer, so building one replaces the other; the
 * distance table goes to scratchBuffer.
 */
#include "demo/scene_helpers.h"

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "platform/pc.h"
#include "screen/primitives.h"

namespace {

constexpr int squareTableSide = 256;
constexpr int squareTableCentre = 128;

std::int32_t roundedDistance(int dx, int dy) {
  return roundedSqrt(static_cast<std::uint32_t>(dx * dx + dy * dy));
}

}  // namespace

void buildDistanceTable() {
  for (int j = 0; j <= 100; ++j) {
    for (int i = 0; i < distanceColumns; ++i) {
      // The far corner (160, 100) rounds to 189 and stores 378, too big for a byte, hence two
      // bytes, low one first as distanceAt reads them.
      const auto word = static_cast<std::uint16_t>(2 * roundedDistance(i, j));
      const int at = 2 * (j * distanceColumns + i);
      scratchBuffer[at] = static_cast<std::uint8_t>(word);
      scratchBuffer[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
  }
}

void buildSpotTable() {
  for (int r = 0; r < squareTableSide; ++r) {
    for (int c = 0; c < squareTableSide; ++c) {
      const std::int32_t d = roundedDistance(r - squareTableCentre, c - squareTableCentre);
      pictureBuffer[r * squareTableSide + c] = static_cast<std::uint8_t>(4 * std::max(0, 15 - d));
    }
  }
}

void buildConeTable() {
  for (int r = 0; r < squareTableSide; ++r) {
    for (int c = 0; c < squareTableSide; ++c) {
      // The farthest corner is 181 away, so values stay within 74..255 and never wrap.
      pictureBuffer[r * squareTableSide + c] = static_cast<std::uint8_t>(
          255 - roundedDistance(r - squareTableCentre, c - squareTableCentre));
    }
  }
}

void greyRamp63() {
  for (int i = 0; i <= 63; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    setColor(v, v, v, v);
  }
}

void greyRamp255() {
  for (int i = 0; i <= 255; ++i) {
    const auto v = static_cast<std::uint8_t>(i / 4);
    setColor(static_cast<std::uint8_t>(i), v, v, v);
  }
}

void ramp15() {
  for (int i = 0; i <= 15; ++i) {
    const auto v = static_cast<std::uint8_t>(4 * i);
    setColor(static_cast<std::uint8_t>(i), v, v, v);
  }
}

bool sceneEnds(std::uint8_t endOrder) {
  // Strictly greater, so the scene plays through endOrder itself.
  const bool ends = music.escapeDown() || music.currentOrder() > endOrder;
  music.endTestDone();
  return ends;
}
