/*
 * Draws four triangles point by point into the back buffer, all placed by one number, x0. Each
 * pass of triangleScene takes x0 from a sine of phase1, sized by two channel levels. It then has
 * drawTriangles plot, shows the buffer after the retrace and clears it for the next pass.
 */
#include "demo/scenes/triangle_scene.h"

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t white = 15;

void plotBelowEnd(std::int32_t p) {
  if (static_cast<std::uint32_t>(p) < frameBytes) backBuffer[p] = white;
}

// The sideways triangles skip offset 0 as well.
void plotInside(std::int32_t p) {
  if (p > 0 && p < static_cast<std::int32_t>(frameBytes)) backBuffer[p] = white;
}

void drawTriangles(int x0) {
  for (int y = 0; y <= 64; ++y) {
    const std::int32_t row = (y + 68) * screenWidth;
    // The width rises from 0 at y = 0 to 32 at y = 32 and falls back to 0 at y = 64.
    const int w = 32 - (y < 32 ? 32 - y : y - 32);
    for (int c = 0; c <= w; ++c) {
      plotBelowEnd(row + x0 + c);
      plotBelowEnd(row + screenWidth - (x0 + c));
      plotInside((c + 68 + x0) * screenWidth + y);
      plotInside((screenHeight - (c + 68 + x0)) * screenWidth + y);
    }
  }
}

}  // namespace

void triangleScene(std::uint8_t endOrder) {
  setColor(1, 20, 30, 20);
  setColor(15, 63, 63, 63);
  do {
    // 1 only at triangleStepLevel: the swing gets one extra step on the loudest notes.
    int a = music.channelLevel(triangleStepChannel);
    // Level 64 gives 4096 >> 6 = 64, then 4096 >> 12 = 1; level 63 gives 62, then 3844 >> 12 = 0.
    a = static_cast<std::uint16_t>(a * a) >> 6;
    a = static_cast<std::uint16_t>(a * a) >> 12;
    phase1 = static_cast<std::uint16_t>(
        phase1 + a + (music.channelLevel(triangleTurnChannel) >> triangleTurnShift));
    const int level1 = music.channelLevel(triangleStepChannel);
    const int amp = ((level1 >> 1) + (music.channelLevel(triangleTurnChannel) >> 1)) >> 1;
    const int x0 = roundEven(amp * sinl(static_cast<long double>(phase1) / 10)) + 88;
    drawTriangles(x0);
    waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
