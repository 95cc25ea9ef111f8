/*
 * Runs the show from a table of steps, each a preparation followed by one or two scenes that draw
 * until the song passes their last order or Esc is down. A preparation hands over to its scenes
 * through shared state: the work buffers, wave tables, phases and palette. Nothing is reset
 * between steps, so whatever a preparation leaves alone carries over from the scenes before, and a
 * step's picture can depend on its place in the sequence.
 */
#include "demo/timeline.h"

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/bar_scene.h"
#include "demo/scenes/blob_scene.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/flash_scene.h"
#include "demo/scenes/interference_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/level_bar_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "demo/scenes/random_interlude.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "demo/scenes/ripple_scene.h"
#include "demo/scenes/strip_scene.h"
#include "demo/scenes/stripe_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/scenes/wire_scene.h"
#include "state/show_state.h"
#include "screen/pcx.h"
#include "screen/primitives.h"

namespace {

// --- the preparations, step by step ---

void clearWhole(std::uint8_t* buffer) {
  std::fill_n(buffer, bufferBytes, 0);
}

// waveTable1[k] := round(99 sin(k pi / 128)) + 100, k = 0..255: values 1..199.
void highSine() {
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
}

// Sends no colours: step 12 uploads them itself, and randomInterlude does before every tile zoom
// frame.
void loadPola() {
  loadPicture("pola.pcx", pictureBuffer, screenWidth, screenHeight, scratchBuffer);
}

// Steps 10 and 18 start from the tables, phases and colours left before them. They still need a
// function here, since runTimelineStep calls prepare without a null test.
void nothingToPrepare() {}

void prepareStep1() {
  for (int k = 0; k <= 255; ++k) {
    waveTable1[k] = sine256(40, k);
    waveTable2[k] = cosine256(40, k);
  }
  loadPicture("sorva.pcx", pictureBuffer, screenWidth, screenHeight, scratchBuffer);
  greyRamp63();
}

void prepareStep2() {
  clearWhole(backBuffer);
  clearWhole(pictureBuffer);
  buildDistanceTable();
  // Rows 50..149 and columns 110..209: a square about pixel (160, 100), where rippleScene centres
  // its waves.
  for (int y = 50; y <= 149; ++y) std::fill_n(pictureBuffer + y * screenWidth + 110, 100, 63);
}

void prepareStep3() {
  buildSpotTable();
  // Splits the spot table's values in two: an entry at rounded distance 2 is 52 and white, one at
  // distance 3 is 48 and black.
  for (int i = 0; i <= 50; ++i) setColor(static_cast<std::uint8_t>(i), 0, 0, 0);
  for (int i = 51; i <= 63; ++i) setColor(static_cast<std::uint8_t>(i), 63, 63, 63);
}

void prepareStep4() {
  clearBuffer(screen);
  loadPicture("vorlek10.pcx", pictureBuffer, 640, 100, scratchBuffer);
  greyRamp63();
}

void prepareStep5() {
  for (int k = 0; k < waveTableLength; ++k) {
    const long double t = k;
    // One wave takes about 314 entries, so unlike the sine256 tables this one does not repeat
    // after 256 and cannot be wrapped with 0xFF.
    waveTable1[k] = static_cast<std::int16_t>(roundEven(25 * sinl(t / 50)));
    waveTable2[k] = static_cast<std::int16_t>(roundEven(30 * cosl((t + 20 * cosl(t / 30)) / 40)));
  }
  ramp15();
  // Must follow ramp15, which sets these colours too; the odd ones keep their grey, 15 for
  // instance at 60.
  for (int i = 0; i <= 14; i += 2) setColor(static_cast<std::uint8_t>(i), 0, 0, 0);
}

void prepareStep6() {
  for (int k = 0; k < waveTableLength; ++k) {
    const long double t = k;
    waveTable1[k] = static_cast<std::int16_t>(roundEven(32 * sinl(t / 50)));
    waveTable2[k] = static_cast<std::int16_t>(roundEven(32 * cosl((t + 20 * cosl(t / 30)) / 40)));
    // The inner divisor stays within 30..50, so it never reaches zero; at t = 0 the entry is 32.
    waveTable3[k] = static_cast<std::int16_t>(
        roundEven(32 * cosl((t + 20 * sinl(t / 30)) / (10 * cosl(t / 30 + 10) + 40))));
  }
  ramp15();
}

void prepareStep7() {
  loadPicture("pola2.pcx", pictureBuffer, screenWidth, screenHeight, scratchBuffer);
  uploadPalette();
}

// Serves the first scene: stripeScene, the second, rebuilds waveTable1, pictureBuffer and colours
// 2..63 itself.
void prepareStep8() {
  greyRamp255();
  highSine();
  buildConeTable();
}

void prepareStep9() {
  greyRamp63();
  for (int k = 0; k <= 255; ++k) {
    waveTable1[k] = waveTable2[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  }
}

void prepareStep11() {
  greyRamp255();
  highSine();
}

void prepareStep12() {
  loadPola();
  uploadPalette();
}

void prepareStep13() {
  clearWhole(backBuffer);
  clearWhole(pictureBuffer);
  clearWhole(scratchBuffer);
  std::fill_n(waveTable1, waveTableLength, 0);
  std::fill_n(waveTable2, waveTableLength, 0);
  // phase2 and waveTable3 are not reset and keep their earlier values.
  phase1 = 0;
}

void prepareStep14() {
  highSine();
  clearBuffer(pictureBuffer);
  for (int y = 0; y < screenHeight; ++y) {
    for (int x = 0; x < screenWidth; ++x) {
      const long double d =
          sqrtl(static_cast<long double>((y - 100) * (y - 100) + (x - 160) * (x - 160)));
      // Inside means a squared distance of at most 3540, as 59.5 squared is 3540.25: offset (59,
      // 7) gives 3530 and is set, (59, 8) gives 3545 and is not.
      if (roundEven(d) < 60) pictureBuffer[y * screenWidth + x] = 63;
    }
  }
  greyRamp63();
}

void prepareStep16() {
  clearBuffer(screen);
  setColor(63, 63, 63, 63);
  for (int k = 0; k <= 255; ++k) waveTable1[k] = waveTable2[k] = sine256(9, k);
}

void prepareStep17() {
  // Lifted to 0..32, as warpScene uses these entries both as index offsets and against its
  // threshold warpAbove, 20.
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(16, k) + 16);
  greyRamp63();
  phase1 = 10;
}

void prepareStep20() {
  clearBuffer(screen);
  loadPicture("nimio.pcx", backBuffer, screenWidth, screenHeight, scratchBuffer);
  prepareFlashPictures();
  greyRamp63();
  phase1 = 10;
}

}  // namespace

// --- the sequence: step, preparation, scene and last order, second scene ---

const TimelineStep timelineSteps[timelineStepCount] = {
    /*  1 */ {prepareStep1, {mirrorWarpScene, 3}, {}},
    /*  2 */ {prepareStep2, {rippleScene, 7}, {}},
    /*  3 */ {prepareStep3, {blobScene, 11}, {}},
    /*  4 */ {prepareStep4, {stripScene, 15}, {}},
    /*  5 */ {prepareStep5, {barScene, 19}, {}},
    /*  6 */ {prepareStep6, {wireScene, 23}, {}},
    /*  7 */ {prepareStep7, {tileZoomScene, 27}, {}},
    /*  8 */ {prepareStep8, {coneThresholdScene, 35}, {stripeScene, 39}},
    /*  9 */ {prepareStep9, {interferenceScene, 43}, {}},
    /* 10 */ {nothingToPrepare, {diamondScene, 51}, {}},
    /* 11 */ {prepareStep11, {coneBandScene, 63}, {triangleScene, 71}},
    /* 12 */ {prepareStep12, {tileZoomScene, 75}, {}},
    /* 13 */ {prepareStep13, {logoScene, 83}, {crossingBarsScene, 87}},
    /* 14 */ {prepareStep14, {columnRevealScene, 95}, {jumpingSquareScene, 99}},
    /* 15 */ {loadPola, {randomInterlude, 103}, {}},
    /* 16 */ {prepareStep16, {ringScene, 119}, {}},
    /* 17 */ {prepareStep17, {warpScene, 123}, {}},
    /* 18 */ {nothingToPrepare, {edgeWireScene, 127}, {}},
    /* 19 */ {greyRamp63, {levelBarScene, 135}, {}},
    /* 20 */ {prepareStep20, {flashScene, 144}, {}},
    /* 21 */ {loadPola, {randomInterlude, 148}, {}},
};

void (*timelineStepStarted)(int step) = nullptr;

// Steps count from 1, so step 8 reads entry 7; the valid range is 1..timelineStepCount.
void runTimelineStep(int step) {
  const TimelineStep& s = timelineSteps[step - 1];
  s.prepare();
  s.first.run(s.first.endOrder);
  // An empty second scene has a null run. No preparation comes between the two, so the second
  // inherits the first one's state.
  if (s.second.run) s.second.run(s.second.endOrder);
}

// Esc ends a scene, not this loop: the next step still prepares and starts.
void runTimeline() {
  for (int step = 1; step <= timelineStepCount; ++step) {
    if (timelineStepStarted) timelineStepStarted(step);
    runTimelineStep(step);
  }
}
