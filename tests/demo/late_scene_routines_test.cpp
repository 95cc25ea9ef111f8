// The scene routines of steps 10 to 14: diamonds, triangles, logo, crossing
// bars, column reveal and jumping square, on scripted songs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tests/demo/picture_fixture.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

// --- diamonds ---

using DiamondTest = SceneTest;

TEST_F(DiamondTest, StandStillUntilFourOrdersBeforeTheEndThenCircle) {
  phase1 = 100;
  std::vector<std::uint16_t> phases;
  const auto loud = {0, 0, 0, 0, 0, 0, 16, 16};
  const auto hashes = run(diamondScene, 51,
                          {line(0, 0, loud), line(47, 0, loud), line(48, 0, loud),
                           line(51, 0, loud), line(52, 0, loud)},
                          [&] { phases.push_back(phase1); });
  EXPECT_EQ(phases, (std::vector<std::uint16_t>{100, 100, 101, 102, 103}));
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_NE(hashes[1], hashes[2]);
}

TEST_F(DiamondTest, DiamondsAtHomeAreClippedToTheScreen) {
  std::memset(backBuffer + frameBytes, 0xAB, bufferBytes - frameBytes);
  run(diamondScene, 51, {line(0, 0, {0, 0, 0, 0, 0, 0, 16, 16})});
  const int homes[12][2] = {{80, 20},   {80, 180},  {0, 100},   {0, -60},   {0, 260},   {240, 20},
                            {240, 180}, {320, 100}, {320, -60}, {320, 260}, {160, -60}, {160, 260}};
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = std::any_of(std::begin(homes), std::end(homes), [&](const int* h) {
        return std::abs(x - h[0]) + std::abs(y - h[1]) <= 80;
      });
      wrong += pixel(x, y) != (inside ? 0 : 63);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(std::all_of(backBuffer + frameBytes, backBuffer + bufferBytes,
                          [](std::uint8_t b) { return b == 0xAB; }));
}

TEST_F(DiamondTest, BrightnessFollowsChannelsSixAndSeven) {
  struct Case {
    int level6, level7, entry, value;
  };
  const Case cases[] = {
      {0, 0, 63, 0},     // silence: k = 0, everything black
      {16, 16, 40, 40},  // k = 16: the ramp unscaled
      {16, 16, 63, 63},  //
      {32, 32, 15, 60},  // k = 64: four times brighter,
      {32, 32, 16, 63},  // saturating at 63
  };
  for (const Case& c : cases) {
    run(diamondScene, 0, {line(9, 0, {0, 0, 0, 0, 0, 0, c.level6, c.level7})});
    EXPECT_EQ(dac()[3 * c.entry], c.value) << c.level6 << " entry " << c.entry;
  }
}

// --- triangles ---

using TriangleTest = SceneTest;

TEST_F(TriangleTest, SilenceHoldsTheTrianglesAtColumn88) {
  phase1 = 1234;
  const auto hashes = run(triangleScene, 71, {line(0), line(0), line(72)});
  EXPECT_EQ(phase1, 1234);
  EXPECT_EQ(hashes[0], hashes[2]);
  EXPECT_EQ(pixel(88, 100), 15);
  EXPECT_EQ(pixel(87, 100), 0);
  EXPECT_EQ(pixel(120, 100), 15);  // the tip, x0 + 32
  EXPECT_EQ(pixel(232, 100), 15);  // the mirror image from 320 - x0
  EXPECT_EQ(pixel(233, 100), 0);
  EXPECT_EQ(dac()[3 * 1 + 1], 30);
}

TEST_F(TriangleTest, TheSidewaysTriangleNeverWritesOffsetZero) {
  // Levels of 255 give amp 127; phase1 173 + 19 = 192 puts x0 at 132, where
  // the upward triangle's first column would land on offset 0.
  phase1 = 173;
  run(triangleScene, 0, {line(200, 0, {0, 255, 0, 255})});
  EXPECT_EQ(phase1, 192);
  EXPECT_EQ(pixel(132, 100), 15);
  EXPECT_EQ(pixel(131, 100), 0);
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(1, 0), 15);
}

// --- logo ---

class LogoTest : public SceneTest {
 protected:
  static std::filesystem::path pictures() {
    const auto folder = scenetest::makeFolder("logo_pictures");
    // Transparent but for the bottom rows and the first two pixels.
    scenetest::writePicture(folder, "KEM-M1.PCX", 320, 200,
                            [](int x, int y) { return y >= 185 || (y == 0 && x < 2) ? 5 : 0; });
    return folder;
  }
  LogoTest() : SceneTest(pictures()) {}
  std::vector<int> bumps(const std::string& pattern);
};

// The jump distance on each frame of `pattern` (L: channel 7 loud, S: silent),
// read from where the second rectangle starts on row 19.
std::vector<int> LogoTest::bumps(const std::string& pattern) {
  std::vector<lab::ScriptLine> script;
  // Channel 6 at 64 moves the circle 8 steps a frame: to phase 104, where the
  // second rectangle stays on screen for the next 40 frames.
  for (int f = 0; f < 13; ++f) script.push_back(line(0, 0, {0, 0, 0, 0, 0, 0, 64, 0}));
  for (const char c : pattern)
    script.push_back(line(0, 0, {0, 0, 0, 0, 0, 0, 0, c == 'L' ? 64 : 0}));
  script.push_back(line(84));
  int frame = 0;
  std::vector<int> result;
  run(logoScene, 83, script, [&] {
    ++frame;
    const int ph = frame <= 13 ? 8 * frame : 104 + frame - 13;
    const int s = roundEven(50 * sinl(static_cast<long double>(ph) / 20));
    int x = 0;
    while (x < 320 && pixel(x, 19) != 15) ++x;
    if (frame > 13 && frame <= 13 + static_cast<int>(pattern.size()))
      result.push_back(x - 1 - s - 160);
  });
  return result;
}

TEST_F(LogoTest, BumpJumpsOnLoudNotesAndDecaysToZero) {
  EXPECT_EQ(bumps("LLLLL" + std::string(24, 'S')),
            (std::vector<int>{30, 56, 79, 99, 100, 87, 76, 66, 57, 49, 42, 36, 31, 27, 23,
                              20, 17, 14, 12, 10,  8,  7,  6,  5,  4,  3,  2,  1,  0}));
  // The decay comes first: above, 79 decays to 69, which still gets 30 more;
  // here 81 decays to exactly 70, and the loud note gives 100.
  EXPECT_EQ(bumps("LLSLLSL"), (std::vector<int>{30, 56, 49, 72, 93, 81, 100}));
}

TEST_F(LogoTest, LogoLeavesOutOffsetZeroAndTheBottomRowsFromOffset60001) {
  // The second frame: the first one shows the picture file's bytes, left in
  // backBuffer by the loader.
  run(logoScene, 83, {line(0), line(90)});
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(1, 0), 5);
  EXPECT_EQ(pixel(160, 187), 5);
  EXPECT_EQ(pixel(161, 187), 0);
  EXPECT_EQ(dac()[3 * 5], 5);  // the picture's palette
}

// --- crossing bars ---

using CrossingBarsTest = SceneTest;

// The rows of column 100 that one bar covers.
std::pair<int, int> coveredRows(int from, int to) {
  int first = -1;
  int last = -1;
  for (int y = from; y <= to; ++y) {
    if (screen[y * 320 + 100] == 1) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last};
}

TEST_F(CrossingBarsTest, LoudNotesToggleABarBetweenThinAndThick) {
  randomLow = randomHigh = 0;  // every draw is bar 0
  std::vector<std::pair<int, int>> rows;
  std::vector<int> crossings;
  const auto loud = {0, 0, 0, 0, 0, 0, 0, 64};
  run(crossingBarsScene, 87, {line(0, 0, loud), line(0, 0, loud), line(0), line(88)}, [&] {
    rows.push_back(coveredRows(0, 60));
    crossings.push_back(pixel(20, 20) * 10 + pixel(160, 100));
  });
  const std::vector<std::pair<int, int>> expected = {{15, 24}, {18, 21}, {12, 27}, {12, 27}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(crossings, (std::vector<int>{22, 22, 22, 22}));
  EXPECT_EQ(coveredRows(61, 199), (std::pair<int, int>{95, 104}));
  const std::uint8_t* d = dac();
  EXPECT_EQ(d[0] + d[1] + d[2], 3 * 63);  // 0 and 2 white, 1 black
  EXPECT_EQ(d[3] + d[4] + d[5], 0);
  EXPECT_EQ(d[6] + d[7] + d[8], 3 * 63);
}

TEST_F(CrossingBarsTest, TheLastVerticalBarLeavesItsWidthLessOneForTheSquare) {
  randomLow = 3;  // the first draw is bar 3, the right vertical one
  randomHigh = 0;
  std::vector<int> shifts;
  run(crossingBarsScene, 87, {line(0, 0, {0, 0, 0, 0, 0, 0, 0, 64}), line(88)},
      [&] { shifts.push_back(squareShift); });
  EXPECT_EQ(shifts, (std::vector<int>{9, 3}));
  EXPECT_EQ(pixel(157, 50), 0);
  EXPECT_EQ(pixel(158, 50), 1);
  EXPECT_EQ(pixel(161, 50), 1);
  EXPECT_EQ(pixel(162, 50), 0);
}

// --- column reveal ---

class ColumnRevealTest : public SceneTest {
 protected:
  ColumnRevealTest() {
    std::memset(pictureBuffer, 7, bufferBytes);
    for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  }
  int shownColumns() {
    int shown = 0;
    for (int x = 0; x < 320; ++x) {
      int lit = 0;
      for (int y = 0; y < 199; ++y) lit += pixel(x, y) == 7;
      EXPECT_TRUE(lit == 0 || lit == 199) << "column " << x;
      shown += lit == 199;
    }
    return shown;
  }
  int lastRowLit() {
    int lit = 0;
    for (int x = 0; x < 320; ++x) lit += pixel(x, 199) != 0;
    return lit;
  }
};

TEST_F(ColumnRevealTest, SilenceShowsEveryColumnButNeverTheBottomRow) {
  run(columnRevealScene, 95, {line(96)});
  EXPECT_EQ(shownColumns(), 320);
  EXPECT_EQ(lastRowLit(), 0);
}

TEST_F(ColumnRevealTest, LoudChannelOneLeavesOnlyTheTableTops) {
  phase1 = 77;
  run(columnRevealScene, 95, {line(96, 0, {0, 64})});
  EXPECT_LT(shownColumns(), 320 / 4);
  EXPECT_EQ(lastRowLit(), 0);
}

TEST_F(ColumnRevealTest, ChannelsSevenAndFiveSetThePhaseSteps) {
  struct Case {
    int level5, level7, step1, step2;
  };
  const Case cases[] = {{0, 0, 8, 8}, {32, 32, 0, 0}, {0, 64, -8, 8}, {64, 0, 8, -8}};
  for (const Case& c : cases) {
    phase1 = phase2 = 1000;
    run(columnRevealScene, 95, {line(96, 0, {0, 0, 0, 0, 0, c.level5, 0, c.level7})});
    EXPECT_EQ(phase1, 1000 + c.step1) << c.level5 << "," << c.level7;
    EXPECT_EQ(phase2, 1000 + c.step2) << c.level5 << "," << c.level7;
  }
}

// --- jumping square ---

using JumpingSquareTest = SceneTest;

TEST_F(JumpingSquareTest, SquareJumpsLeftWithLoudnessAndShrinksInTheLastOrder) {
  struct Case {
    int level5, level7, order, shift, left, top, size;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 240, 80, 40},    // silence: q = 6
      {0, 0, 98, 9, 249, 80, 40},   // the column left by the crossing bars
      {64, 64, 0, 3, 3, 80, 40},    // full level: q = -2
      {16, 16, 0, 0, 180, 80, 40},  // s = 32: q = 4
      {0, 0, 99, 15, 265, 90, 20},  // the last order: the small square
      {64, 64, 99, 0, 10, 90, 20},  //
  };
  for (const Case& c : cases) {
    squareShift = static_cast<std::uint16_t>(c.shift);
    run(jumpingSquareScene, 99, {line(c.order, 0, {0, 0, 0, 0, 0, c.level5, 0, c.level7})});
    int lit = 0;
    for (int i = 0; i < 64000; ++i) lit += screen[i] == 63;
    EXPECT_EQ(lit, c.size * c.size) << "case at " << c.left;
    EXPECT_EQ(pixel(c.left, c.top), 63) << "case at " << c.left;
    EXPECT_EQ(pixel(c.left + c.size - 1, c.top + c.size - 1), 63) << "case at " << c.left;
    EXPECT_EQ(pixel(c.left - 1, c.top), 0) << "case at " << c.left;
  }
  EXPECT_EQ(waveTable1[64], 99);  // round(49 sin(pi / 2)) + 50, for the steps after
  EXPECT_EQ(dac()[3 * 40], 40);
}

}  // namespace
