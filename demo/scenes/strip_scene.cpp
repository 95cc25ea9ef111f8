/*
 * Copies nine vertical strips of a 640-byte-wide picture, one at a time, into the upper half of
 * the screen. phase1 numbers the strips, while sx and dx carry the source and destination columns
 * from one to the next. holdFrames counts the frames between them. Before order 15 a strip shows
 * for a single frame; from then on it stays in backBuffer.
 */
#include "demo/scenes/strip_scene.h"

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t lingerOrder = 15;  // strips stay up and the lower half fades

struct Strip {
  std::uint16_t lastColumn;  // w: the strip is w + 1 columns wide
  std::uint16_t step;        // s: how far the next strip's destination moves
};

// The widths for p = 1 to 9 add up to 640, so sx reaches the picture's right edge just as the
// count restarts.
Strip stripFor(std::uint16_t p) {
  if (p == 3 || p == 7 || p == 8) return {39, 16};
  if (p == 9) return {119, 20};
  return {79, 34};
}

}  // namespace

void stripScene(std::uint8_t endOrder) {
  phase1 = 0;
  std::uint16_t sx = 0;
  std::uint16_t dx = 0;
  std::uint16_t holdFrames = 0;
  do {
    if (holdFrames == 0) {
      const std::uint8_t o = music.currentOrder();
      // In this order the upper half is not cleared after the copy, so the old strip has to go
      // before the next is drawn.
      if (o == lingerOrder) clearBuffer(backBuffer);
      if (phase1 < 9) {
        ++phase1;
      } else {
        phase1 = 1;
        sx = 0;
        dx = 0;
      }
      const Strip strip = stripFor(phase1);
      // The destination runs on past column 319 into the next row.
      for (int r = 0; r < 100; ++r) {
        for (int c = 0; c <= strip.lastColumn; ++c) {
          backBuffer[static_cast<std::uint16_t>(r * screenWidth + c + dx)] =
              pictureBuffer[static_cast<std::uint16_t>(r * 640 + c + sx)];
        }
      }
      sx = static_cast<std::uint16_t>(sx + strip.lastColumn + 1);
      dx = static_cast<std::uint16_t>(dx + strip.step);
      const std::int32_t swing = roundEven(10 * cosl(static_cast<long double>(phase1) / 2));
      // swing runs from -10 to 10, so a base below 10 could wrap the unsigned count into a very
      // long hold.
      holdFrames = static_cast<std::uint16_t>(swing + (o == lingerOrder ? 20 : 15));
    } else {
      --holdFrames;
    }
    const std::uint8_t v = music.channelLevel(stripSquareChannel);
    if (v > stripSquareAbove) {
      const int left = music.currentRow() < 52 ? 40 : 240;
      for (int r = 130; r < 170; ++r) std::fill_n(backBuffer + r * screenWidth + left, 40, v);
    }
    waitRetrace();
    copyBuffer(backBuffer, screen);
    if (music.currentOrder() < lingerOrder) {
      clearBuffer(backBuffer);
    } else {
      // Zeroes just the even columns of rows 100 to 199, leaving the strip above in place.
      for (int at = 32000; at <= 63998; at += 2) backBuffer[at] = 0;
    }
  } while (!sceneEnds(endOrder));
}
