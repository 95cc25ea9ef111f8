// The inline scenes of steps 15 to 21: the random interludes, the wobbling
// disc and the warp, the level bars and the picture flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/flash_scene.h"
#include "demo/scenes/level_bar_scene.h"
#include "demo/scenes/random_interlude.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tests/demo/picture_fixture.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

// --- random interludes ---

using InterludeTest = SceneTest;

TEST_F(InterludeTest, GeneratorWordsZeroRunTheTileZoomOnly) {
  randomLow = randomHigh = 0;
  std::fill(std::begin(workPalette), std::end(workPalette), 33);
  int frames = 0;
  // Each interlude frame takes two lines: the routine's end test, then its own.
  run(randomInterlude, 103, {line(50), line(50), line(50), line(50), line(104), line(104)}, [&] {
    ++frames;
    EXPECT_EQ(sceneChoice, 0);
    EXPECT_TRUE(std::all_of(dac(), dac() + 768, [](std::uint8_t v) { return v == 33; }));
  });
  EXPECT_EQ(frames, 6);
}

TEST_F(InterludeTest, AFirstDrawOtherThanZeroKeepsTheRoutine) {
  randomLow = 1;  // the first draw is 1
  randomHigh = 0;
  sceneChoice = 2;
  std::fill(std::begin(workPalette), std::end(workPalette), 33);
  uploadPalette();
  run(randomInterlude, 103, {line(104), line(104)});
  EXPECT_EQ(sceneChoice, 2);
  // The diamonds ran: their ramp, dark in silence, over entries 0..63 only.
  EXPECT_TRUE(std::all_of(dac(), dac() + 192, [](std::uint8_t v) { return v == 0; }));
  EXPECT_EQ(dac()[192], 33);
  EXPECT_EQ(pixel(160, 100), 63);
}

// --- wobbling disc and warp ---

using RingTest = SceneTest;

TEST_F(RingTest, APixelIsDrawnExactlyWhenItsDistanceRoundsBelow50) {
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

TEST_F(RingTest, OnlyTheVeryFirstRowTakesOffsetZero) {
  // Entry 2 lifts row 0 into the disc, and only the first frame's row 0 reads
  // it: later rows read (y + phase1 + 319) mod 256.
  waveTable1[2] = 60;
  std::vector<int> top;
  run(ringScene, 119, {line(0), line(120)}, [&] { top.push_back(pixel(160, 0)); });
  EXPECT_EQ(top, (std::vector<int>{63, 0}));
}

using WobbleAndWarpTest = SceneTest;

TEST_F(WobbleAndWarpTest, PhasesStepWithTheTwoLoudnessSums) {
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

// --- level bars ---

using LevelBarTest = SceneTest;

TEST_F(LevelBarTest, BarsAreAsLongAndBrightAsTheSquareOfTheirLevel) {
  run(levelBarScene, 135, {line(136, 0, {0, 8, 32, 64})});
  std::vector<std::uint8_t> expected(64000, 0);
  const auto fill = [&](int x0, int x1, int y0, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y)
      std::fill(&expected[y * 320 + x0], &expected[y * 320 + x1] + 1, colour);
  };
  fill(80, 159, 0, 4, 4);       // level 8: five rows of colour 4
  fill(160, 239, 195, 199, 4);  // turned
  fill(160, 239, 0, 64, 63);    // level 32: 65 rows of 63
  fill(80, 159, 135, 199, 63);  //
  fill(240, 319, 0, 199, 63);   // level 64: the whole height
  fill(0, 79, 0, 199, 63);      //
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), screen));
}

TEST_F(LevelBarTest, TheLaterChannelWinsWhereBarsOverlap) {
  run(levelBarScene, 135, {line(136, 0, {64, 0, 0, 8})});
  EXPECT_EQ(pixel(0, 194), 63);
  EXPECT_EQ(pixel(0, 195), 4);  // channel 3's turned bar over channel 0's
  EXPECT_EQ(pixel(319, 0), 4);  // and its hanging bar over channel 0's turned one
  EXPECT_EQ(pixel(319, 5), 63);
}

// --- picture flash ---

std::uint8_t nimio(int x, int y) {
  return x >= 200 || y >= 120 ? 200 : static_cast<std::uint8_t>(y / 40 + 1);
}

class FlashTest : public SceneTest {
 protected:
  static std::filesystem::path pictures() {
    const auto folder = scenetest::makeFolder("flash_pictures");
    scenetest::writePicture(folder, "NIMIO.PCX", 320, 200, nimio);
    return folder;
  }
  FlashTest() : SceneTest(pictures()) {}

  static std::vector<std::uint8_t> view(int which) {
    std::vector<std::uint8_t> out(64000, 0);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (which == 0) out[y * 320 + x] = nimio(x, y);
        if (which == 1) out[y * 320 + x] = nimio(x / 2, y / 2);
      }
    }
    if (which == 2) {
      const int places[3][2] = {{90, 10}, {75, 70}, {60, 130}};
      for (int b = 0; b < 3; ++b) {
        for (int r = 0; r < 40; ++r) {
          for (int c = 0; c < 200; ++c)
            out[(places[b][1] + r) * 320 + places[b][0] + c] = nimio(c, 40 * b + r);
        }
      }
    }
    return out;
  }
};

TEST_F(FlashTest, LoudNotesFlashTheViewThatTheGeneratorPicks) {
  struct Case {
    int level;
    std::uint16_t seed;
    int view;
  };
  const Case cases[] = {{54, 0, 2}, {55, 0, 0}, {64, 1, 1}, {55, 2, 2}};
  for (const Case& c : cases) {
    randomLow = c.seed;
    randomHigh = 0;
    std::vector<std::vector<std::uint8_t>> shown;
    runCode([] { runTimelineStep(20); }, {line(0, 0, {0, c.level}), line(145)},
            [&] { shown.emplace_back(screen, screen + 64000); });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], view(c.view)) << "level " << c.level << " seed " << c.seed;
    EXPECT_EQ(shown[1], view(2)) << "level " << c.level << " seed " << c.seed;
  }
}

TEST_F(FlashTest, TheBandViewHoldsNoPixelFromBeyondColumn199OrRow119) {
  const std::vector<std::uint8_t> bands = view(2);
  runCode([] { runTimelineStep(20); }, {line(145)});
  EXPECT_TRUE(std::equal(bands.begin(), bands.end(), screen));
  EXPECT_EQ(std::count(screen, screen + 64000, 200), 0);
  EXPECT_EQ(dac()[3 * 2 + 1], 2);     // grey ramp over 0..63
  EXPECT_EQ(dac()[3 * 200 + 1], 36);  // the picture's own colour 200
  EXPECT_EQ(phase1, 10);
}

}  // namespace
