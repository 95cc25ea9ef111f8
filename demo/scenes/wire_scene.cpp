/*
 * Computes 16 points from the wave tables and two running phases, and joins them with one clean
 * line and two shaken ones. Both scenes run wireFrame and then showFrame until sceneEnds;
 * edgeWireScene paints its bars in between, so they cover the wire. The jitter comes from two
 * generators: lcgRandom for the start of each shaken line and nextRandom for the rest.
 */
#include "demo/scenes/wire_scene.h"

#include <algorithm>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

std::uint16_t lcgRandom(std::uint16_t n) {
  // The product wraps at 32 bits. The new seed is then read as a fraction of 2^32 and scaled by n,
  // so the result stays below n.
  lcgSeed = lcgSeed * 134775813u + 1u;
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(lcgSeed) * n) >> 32);
}

namespace {

constexpr int points = 16;
constexpr std::uint8_t wireColour = 15;
constexpr std::uint8_t barColour = 14;
constexpr std::uint16_t phaseLimit = 700;
// Every jittered end point keeps 3 pixels from the edges, so no line wraps.
constexpr std::int16_t margin = 3;

std::int16_t jitter() {
  return static_cast<std::int16_t>(nextRandom(7) - 3);
}

std::int16_t lcgJitter() {
  return static_cast<std::int16_t>(lcgRandom(7) - 3);
}

void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  drawLine(static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1),
           static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2), wireColour, backBuffer);
}

void wireFrame() {
  phase1 = static_cast<std::uint16_t>(phase1 + 1);
  phase2 = static_cast<std::uint16_t>(phase2 + 1);
  int n = wireJumpOdds - music.channelLevel(wireJumpChannel);
  // At level 64 the odds come to 0, and 1 stands in so that nextRandom never gets an empty range.
  if (n == 0) n = 1;
  if (nextRandom(static_cast<std::uint16_t>(n)) == 0) phase1 = nextRandom(phaseLimit);
  if (phase1 > phaseLimit) phase1 = 0;
  if (phase2 > phaseLimit) phase2 = 0;

  std::int16_t x[points];
  std::int16_t y[points];
  for (int i = 0; i < points; ++i) {
    const int k = 5 * i;
    const int across = waveAt(0, static_cast<std::uint16_t>(k + phase1 + 32 + waveTable3[phase2]));
    const int inner = waveAt(1, static_cast<std::uint16_t>(i + phase2));
    const int middle = waveAt(0, static_cast<std::uint16_t>(phase1 + 32 + inner));
    const int down = waveAt(1, static_cast<std::uint16_t>(k + phase1 + 32 + middle));
    std::int16_t px = static_cast<std::int16_t>(6 * across + 160);
    std::int16_t py = static_cast<std::int16_t>(5 * down + 100);
    // Clamped to 3..196 down and 3..316 across, a point moved by up to 3 stays within 0..199 and
    // 0..319.
    if (py > screenHeight - 1 - margin) py = screenHeight - 1 - margin;
    if (py < margin) py = margin;
    if (px > screenWidth - 1 - margin) px = screenWidth - 1 - margin;
    if (px < margin) px = margin;
    x[i] = px;
    y[i] = py;
  }

  std::int16_t a1 = lcgJitter();
  std::int16_t b1 = lcgJitter();
  std::int16_t a2 = lcgJitter();
  std::int16_t b2 = lcgJitter();
  for (int i = 0; i + 1 < points; ++i) {
    line(x[i], y[i], x[i + 1], y[i + 1]);
    const std::int16_t c = jitter();
    const std::int16_t d = jitter();
    line(x[i] + a1, y[i] + b1, x[i + 1] + c, y[i + 1] + d);
    // The jittered end of this segment starts the next one, so each shaken line stays unbroken.
    a1 = c;
    b1 = d;
    const std::int16_t e = jitter();
    const std::int16_t f = jitter();
    line(x[i] + a2, y[i] + b2, x[i + 1] + e, y[i + 1] + f);
    a2 = e;
    b2 = f;
  }
}

void showFrame() {
  waitRetrace();
  copyBuffer(backBuffer, screen);
  // wireFrame draws over whatever the buffer holds, so it must be empty before the next frame.
  clearBuffer(backBuffer);
}

}  // namespace

void wireScene(std::uint8_t endOrder) {
  do {
    wireFrame();
    showFrame();
  } while (!sceneEnds(endOrder));
}

void edgeWireScene(std::uint8_t endOrder) {
  setColor(15, 63, 63, 63);
  setColor(14, 32, 32, 32);
  do {
    wireFrame();
    const int l = music.channelLevel(wireEdgeChannel);
    // Level 64 gives 4096 >> 5 = 128, a bar of 129 pixels on each side; level 0 still leaves one
    // pixel.
    const int w = (l * l) >> 5;
    for (int row = 0; row < screenHeight; ++row) {
      std::uint8_t* out = backBuffer + row * screenWidth;
      std::fill_n(out, w + 1, barColour);
      std::fill_n(out + screenWidth - 1 - w, w + 1, barColour);
    }
    showFrame();
  } while (!sceneEnds(endOrder));
}
