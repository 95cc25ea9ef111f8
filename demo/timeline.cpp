#include "demo/timeline.h"

#include <algorithm>

#include "demo/bar_scene.h"
#include "demo/blob_scene.h"
#include "demo/interference_scene.h"
#include "demo/later_steps.h"
#include "demo/main_sequence.h"
#include "demo/music_queries.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "demo/scenes/ripple_scene.h"
#include "demo/scenes/stripe_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/wire_scene.h"
#include "demo/strip_scene.h"
#include "platform/pc.h"
#include "screen/pcx.h"
#include "screen/primitives.h"

std::int16_t waveTables[3 * waveTableLength];
std::uint16_t phase1;
std::uint16_t phase2;
std::uint16_t sceneChoice;

namespace {

constexpr std::uint16_t keyboardData = 0x60;
constexpr std::uint8_t escapeMakeCode = 0x01;

std::int32_t roundedDistance(int dx, int dy) {
  return roundedSqrt(static_cast<std::uint32_t>(dx * dx + dy * dy));
}

}  // namespace

std::int32_t roundedSqrt(std::uint32_t n) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  // (r + 1/2)^2 = r^2 + r + 1/4, so n rounds up exactly when n - r^2 > r.
  return static_cast<std::int32_t>(n - r * r > r ? r + 1 : r);
}

void buildDistanceTable() {
  for (int j = 0; j <= 100; ++j) {
    for (int i = 0; i <= 160; ++i) {
      const auto word = static_cast<std::uint16_t>(2 * roundedDistance(i, j));
      const int at = 2 * (j * 161 + i);
      scratchBuffer[at] = static_cast<std::uint8_t>(word);
      scratchBuffer[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
  }
}

std::uint16_t distanceAt(int i, int j) {
  const int at = 2 * (j * 161 + i);
  return static_cast<std::uint16_t>(scratchBuffer[at] | scratchBuffer[at + 1] << 8);
}

void buildSpotTable() {
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      const std::int32_t d = roundedDistance(r - 128, c - 128);
      pictureBuffer[r * 256 + c] = static_cast<std::uint8_t>(4 * std::max(0, 15 - d));
    }
  }
}

void buildConeTable() {
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      pictureBuffer[r * 256 + c] =
          static_cast<std::uint8_t>(255 - roundedDistance(r - 128, c - 128));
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

bool escapeDown() {
  return pc::inPort8(keyboardData) == escapeMakeCode;
}

bool sceneEnds(std::uint8_t endOrder) {
  const bool ends = music.escapeDown() || music.currentOrder() > endOrder;
  music.endTestDone();
  return ends;
}

namespace {

void clearWhole(std::uint8_t* buffer) {
  std::fill_n(buffer, bufferBytes, 0);
}

void prepareStep1() {
  for (int k = 0; k <= 255; ++k) {
    waveTable1[k] = sine256(40, k);
    waveTable2[k] = cosine256(40, k);
  }
  loadPicture("sorva.pcx", pictureBuffer, 320, 200, scratchBuffer);
  greyRamp63();
}

void scenesStep1() {
  mirrorWarpScene(3);
}

void prepareStep2() {
  clearWhole(backBuffer);
  clearWhole(pictureBuffer);
  buildDistanceTable();
  for (int y = 50; y <= 149; ++y) std::fill_n(pictureBuffer + y * 320 + 110, 100, 63);
}

void scenesStep2() {
  rippleScene(7);
}

void prepareStep3() {
  buildSpotTable();
  for (int i = 0; i <= 50; ++i) setColor(static_cast<std::uint8_t>(i), 0, 0, 0);
  for (int i = 51; i <= 63; ++i) setColor(static_cast<std::uint8_t>(i), 63, 63, 63);
}

void scenesStep3() {
  blobScene(11);
}

void prepareStep4() {
  clearBuffer(screen);
  loadPicture("vorlek10.pcx", pictureBuffer, 640, 100, scratchBuffer);
  greyRamp63();
}

void scenesStep4() {
  stripScene(15);
}

void prepareStep5() {
  for (int k = 0; k < waveTableLength; ++k) {
    const long double t = k;
    waveTable1[k] = static_cast<std::int16_t>(roundEven(25 * sinl(t / 50)));
    waveTable2[k] = static_cast<std::int16_t>(roundEven(30 * cosl((t + 20 * cosl(t / 30)) / 40)));
  }
  ramp15();
  for (int i = 0; i <= 14; i += 2) setColor(static_cast<std::uint8_t>(i), 0, 0, 0);
}

void scenesStep5() {
  barScene(19);
}

void prepareStep6() {
  for (int k = 0; k < waveTableLength; ++k) {
    const long double t = k;
    waveTable1[k] = static_cast<std::int16_t>(roundEven(32 * sinl(t / 50)));
    waveTable2[k] = static_cast<std::int16_t>(roundEven(32 * cosl((t + 20 * cosl(t / 30)) / 40)));
    waveTable3[k] = static_cast<std::int16_t>(
        roundEven(32 * cosl((t + 20 * sinl(t / 30)) / (10 * cosl(t / 30 + 10) + 40))));
  }
  ramp15();
}

void scenesStep6() {
  wireScene(23);
}

void prepareStep7() {
  loadPicture("pola2.pcx", pictureBuffer, 320, 200, scratchBuffer);
  uploadPalette();
}

void scenesStep7() {
  tileZoomScene(27);
}

void prepareStep8() {
  greyRamp255();
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  buildConeTable();
}

void scenesStep8() {
  coneThresholdScene(35);
  stripeScene(39);
}

void prepareStep9() {
  greyRamp63();
  for (int k = 0; k <= 255; ++k) {
    waveTable1[k] = waveTable2[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  }
}

void scenesStep9() {
  interferenceScene(43);
}

}  // namespace

const TimelineStep timelineSteps[] = {
    {prepareStep1, scenesStep1},    // 1
    {prepareStep2, scenesStep2},    // 2
    {prepareStep3, scenesStep3},    // 3
    {prepareStep4, scenesStep4},    // 4
    {prepareStep5, scenesStep5},    // 5
    {prepareStep6, scenesStep6},    // 6
    {prepareStep7, scenesStep7},    // 7
    {prepareStep8, scenesStep8},    // 8
    {prepareStep9, scenesStep9},    // 9
    {prepareStep10, scenesStep10},  // 10
    {prepareStep11, scenesStep11},  // 11
    {prepareStep12, scenesStep12},  // 12
    {prepareStep13, scenesStep13},  // 13
    {prepareStep14, scenesStep14},  // 14
    {prepareStep15, scenesStep15},  // 15
    {prepareStep16, scenesStep16},  // 16
    {prepareStep17, scenesStep17},  // 17
    {prepareStep18, scenesStep18},  // 18
    {prepareStep19, scenesStep19},  // 19
    {prepareStep20, scenesStep20},  // 20
    {prepareStep21, scenesStep21},  // 21
};
const int timelineStepCount = static_cast<int>(std::size(timelineSteps));

void (*timelineStepStarted)(int step) = nullptr;

void runTimeline() {
  for (int k = 0; k < timelineStepCount; ++k) {
    if (timelineStepStarted) timelineStepStarted(k + 1);
    timelineSteps[k].prepare();
    timelineSteps[k].scenes();
  }
}
