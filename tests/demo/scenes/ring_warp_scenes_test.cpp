// The wobbling disc and the warp: the disc's edge, its first row, the phase
// steps, and each frame of both against a plain per-pixel reading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "demo/extended_math.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::prepareStep;
using scenetest::SceneTest;

using RingScene = SceneTest;

TEST_F(RingScene, APixelIsDrawnExactlyWhenItsDistanceRoundsBelow50) {
  // Flat wave tables: dy = |y - 100|, dx = |x - 160|.
  run(ringScene, 119, {line(120)});
  struct Case {
    int dx, dy, colour;
  };
  const Case cases[] = {{7, 49, 63}, {0, 50, 0},   {0, 49, 63}, {49, 0, 63},
                        {50, 0, 0},  {35, 35, 63}, {36, 35, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(160 + c.dx, 100 + c.dy), c.colour) << c.dx << "," << c.dy;
    EXPECT_EQ(pixel(160 - c.dx, 100 - c.dy), c.colour) << c.dx << "," << c.dy;
  }
}

TEST_F(RingScene, OnlyTheVeryFirstRowTakesOffsetZero) {
  // Entry 2 lifts row 0 into the disc, and only the first frame's row 0 reads
  // it: later rows read (y + phase1 + 319) mod 256.
  waveTable1[2] = 60;
  std::vector<int> top;
  run(ringScene, 119, {line(0), line(120)}, [&] { top.push_back(pixel(160, 0)); });
  EXPECT_EQ(top, (std::vector<int>{63, 0}));
}

using RingAndWarpScenes = SceneTest;

TEST_F(RingAndWarpScenes, PhasesStepWithTheTwoLoudnessSums) {
  struct Case {
    void (*scene)(std::uint8_t);
    lab::ScriptLine frame;
    int step1, step2;
  };
  const Case cases[] = {
      {ringScene, line(1), 2, 2},                                   // silence
      {ringScene, line(1, 0, {0, 64, 64, 64, 0, 64}), 1152, 1152},  // 192 squared over 32
      {ringScene, line(1, 0, {0, 0, 64}), 128, 2},                  // only the first sum
      {warpScene, line(1), 1, 1},                                   //
      {warpScene, line(1, 0, {0, 64, 64, 64, 0, 64}), 6, 6},        // limited to 6
      {warpScene, line(1, 0, {0, 0, 0, 0, 0, 8}), 2, 2},            // 8 squared over 32
  };
  for (const Case& c : cases) {
    phase1 = phase2 = 65000;
    run(c.scene, 0, {c.frame});
    EXPECT_EQ(phase1, static_cast<std::uint16_t>(65000 + c.step1));
    EXPECT_EQ(phase2, static_cast<std::uint16_t>(65000 + c.step2));
  }
}

TEST_F(RingScene, MatchesThePlainPerPixelReading) {
  prepareStep(16);
  phase1 = 1000;
  bool first = true;
  expectFramesAsDrawn(ringScene, 110, [&](std::vector<std::uint8_t>& out, const lab::ScriptLine&) {
    for (int y = 0; y < 200; ++y) {
      const int k = first && y == 0 ? 0 : 319;
      const int dy = std::abs(y - 100 + waveTable1[(y + phase1 + k) % 256]);
      for (int x = 0; x < 320; ++x) {
        const int dx = std::abs(x - 160 + waveTable2[(x + y + phase2) % 256]);
        if (roundEven(sqrtl(static_cast<long double>(dy * dy + dx * dx))) < 50)
          out[y * 320 + x] = 63;
      }
    }
    first = false;
  });
}

using WarpScene = SceneTest;

TEST_F(WarpScene, MatchesThePlainPerPixelReading) {
  prepareStep(17);
  expectFramesAsDrawn(warpScene, 120, [](std::vector<std::uint8_t>& out, const lab::ScriptLine&) {
    const auto w = [](int i) { return waveTable1[i & 0xFF]; };
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int a = w(phase2 + x);
        const int b = w(phase1 + x + 1 + a);
        const int c = w(phase2 + y);
        if (w(phase1 + y + x + c + b) > 20) out[y * 320 + x] = 63;
      }
    }
  });
}

}  // namespace
