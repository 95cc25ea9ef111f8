/*
 * Runs steps 10 to 21 as pairs: a preparation fills the shared buffers, wave tables, phases and
 * palette, and the matching scene function then draws until its last song order has passed. The
 * two halves meet only in that shared state, so a preparation has to run before its scenes.
 * Whatever it does not set carries over from earlier steps, and the second scene of a step starts
 * with what the first one left.
 */
#include "demo/later_steps.h"

#include <algorithm>

#include "demo/flash_scene.h"
#include "demo/level_bar_scene.h"
#include "demo/main_sequence.h"
#include "demo/random_interlude.h"
#include "demo/ring_warp_scenes.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/scenes/wire_scene.h"
#include "demo/timeline.h"
#include "screen/pcx.h"
#include "screen/primitives.h"

namespace {

// waveTable1[k] := round(99 sin(k pi / 128)) + 100, k = 0..255: values 1..199.
void highSine() {
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
}

void loadPola() {
  loadPicture("pola.pcx", pictureBuffer, 320, 200, scratchBuffer);
}

}  // namespace

void prepareStep10() {}

void scenesStep10() {
  diamondScene(51);
}

// The band scene draws in colours 0 and 255, so the ramp must reach entry 255. It builds its cone
// table itself, which leaves only the wave to prepare here.
void prepareStep11() {
  greyRamp255();
  highSine();
}

void scenesStep11() {
  coneBandScene(63);
  triangleScene(71);
}

void prepareStep12() {
  loadPola();
  uploadPalette();
}

void scenesStep12() {
  tileZoomScene(75);
}

// Clears what earlier steps left in the buffers and wave tables. Of the two phases only phase1
// restarts; phase2 keeps its value.
void prepareStep13() {
  std::fill_n(backBuffer, bufferBytes, 0);
  std::fill_n(pictureBuffer, bufferBytes, 0);
  std::fill_n(scratchBuffer, bufferBytes, 0);
  std::fill_n(waveTable1, waveTableLength, 0);
  std::fill_n(waveTable2, waveTableLength, 0);
  phase1 = 0;
}

void scenesStep13() {
  logoScene(83);
  crossingBarsScene(87);
}

void prepareStep14() {
  // The column reveal compares these values with three times a channel level: level 0 shows every
  // column, since the lowest value is 1, and level 67 shows none, since 201 exceeds 199.
  highSine();
  clearBuffer(pictureBuffer);
  for (int y = 0; y < screenHeight; ++y) {
    for (int x = 0; x < screenWidth; ++x) {
      const long double d =
          sqrtl(static_cast<long double>((y - 100) * (y - 100) + (x - 160) * (x - 160)));
      // A disc of colour 63 around (160, 100): x = 219 on the middle row has distance 59 and is
      // filled, x = 220 has 60 and stays black.
      if (roundEven(d) < 60) pictureBuffer[y * 320 + x] = 63;
    }
  }
  greyRamp63();
}

void scenesStep14() {
  columnRevealScene(95);
  jumpingSquareScene(99);
}

void prepareStep15() {
  loadPola();
}

void scenesStep15() {
  randomInterlude(103);
}

void prepareStep16() {
  clearBuffer(screen);
  setColor(63, 63, 63, 63);
  for (int k = 0; k <= 255; ++k) waveTable1[k] = waveTable2[k] = sine256(9, k);
}

void scenesStep16() {
  ringScene(119);
}

void prepareStep17() {
  // Lifted by its amplitude, the sine runs from 0 to 32 and is never negative.
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(16, k) + 16);
  greyRamp63();
  phase1 = 10;
}

void scenesStep17() {
  warpScene(123);
}

void prepareStep18() {}

void scenesStep18() {
  edgeWireScene(127);
}

void prepareStep19() {
  greyRamp63();
}

void scenesStep19() {
  levelBarScene(135);
}

void prepareStep20() {
  clearBuffer(screen);
  loadPicture("nimio.pcx", backBuffer, 320, 200, scratchBuffer);
  prepareFlashPictures();
  greyRamp63();
  phase1 = 10;
}

void scenesStep20() {
  flashScene(144);
}

void prepareStep21() {
  loadPola();
}

void scenesStep21() {
  randomInterlude(148);
}
