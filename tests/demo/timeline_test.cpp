#include <gtest/gtest.h>

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/bar_scene.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::lines;

class Timeline : public scenetest::SceneTest {};

TEST_F(Timeline, WaveTablesReadOnIntoTheNextTable) {
  waveTable2[0] = 11;
  waveTable3[5] = -7;
  EXPECT_EQ(waveTable1[1001], 11);
  EXPECT_EQ(waveTable2[1006], -7);
  EXPECT_EQ(waveAt(0, 1001), 11);
  EXPECT_EQ(waveAt(1, 1006), -7);
  EXPECT_EQ(waveAt(2, 1001), waveTables[0]);  // past the last table: back to the first
}

TEST_F(Timeline, RoundingIsToNearestWithTiesToEven) {
  EXPECT_EQ(roundEven(2.5L), 2);
  EXPECT_EQ(roundEven(3.5L), 4);
  EXPECT_EQ(roundEven(-2.5L), -2);
  EXPECT_EQ(roundEven(-2.6L), -3);
  EXPECT_EQ(truncToZero(-2.9L), -2);
  EXPECT_EQ(truncToZero(2.9L), 2);
  EXPECT_EQ(sine256(40, 64), 40);
  EXPECT_EQ(cosine256(40, 128), -40);
}

TEST_F(Timeline, IntegerRoundedSquareRootIsTheExtendedOne) {
  for (std::uint32_t n = 0; n < (1u << 20); ++n) {
    ASSERT_EQ(roundedSqrt(n), roundEven(sqrtl(static_cast<long double>(n)))) << n;
  }
  for (std::uint64_t n = 1u << 20; n <= 0xFFFFFFFFu; n = n * 1103 / 1000 + 7) {
    for (const std::uint64_t m : {n, n + 1, n - 1}) {
      const auto v = static_cast<std::uint32_t>(m);
      ASSERT_EQ(roundedSqrt(v), roundEven(sqrtl(static_cast<long double>(v)))) << v;
    }
  }
  EXPECT_EQ(roundedSqrt(0xFFFFFFFFu), 65536);
}

TEST_F(Timeline, DistanceTableHoldsTwiceTheRoundedDistance) {
  buildDistanceTable();
  EXPECT_EQ(distanceAt(0, 0), 0);
  EXPECT_EQ(distanceAt(3, 4), 10);
  EXPECT_EQ(distanceAt(1, 1), 2);                   // 1.414 rounds to 1
  EXPECT_EQ(distanceAt(160, 100), 378);             // 188.68 rounds to 189
  EXPECT_EQ(scratchBuffer[2 * (4 * 161 + 3)], 10);  // little-endian words at 2 (j * 161 + i)
}

TEST_F(Timeline, SpotAndConeTablesAroundTheCentre) {
  buildSpotTable();
  EXPECT_EQ(pictureBuffer[128 * 256 + 128], 60);
  EXPECT_EQ(pictureBuffer[128 * 256 + 129], 56);
  EXPECT_EQ(pictureBuffer[128 * 256 + 142], 4);  // distance 14
  EXPECT_EQ(pictureBuffer[128 * 256 + 143], 0);  // distance 15 and beyond
  EXPECT_EQ(pictureBuffer[0], 0);
  buildConeTable();
  EXPECT_EQ(pictureBuffer[128 * 256 + 128], 255);
  EXPECT_EQ(pictureBuffer[0], 74);  // the corner, distance 181.02
  EXPECT_EQ(*std::min_element(pictureBuffer, pictureBuffer + 65536), 74);
}

TEST_F(Timeline, EscapeDownReadsTheKeyboardPort) {
  struct Case {
    std::uint8_t code;
    bool down;
  };
  for (const Case c : {Case{0x01, true}, Case{0x81, false}, Case{0x1C, false}, Case{0, false}}) {
    machine_.machine().keyboard().keyEvent(c.code);
    EXPECT_EQ(escapeDown(), c.down) << int{c.code};
  }
}

TEST_F(Timeline, EndTestComesAfterTheFrame) {
  struct Case {
    const char* what;
    std::uint8_t endOrder;
    std::vector<lab::ScriptLine> script;
    std::size_t frames;
  };
  const Case cases[] = {
      {"N = 0 draws exactly one frame", 0, lines(5, line(1)), 1},
      {"an order already passed draws one frame", 3, lines(5, line(9)), 1},
      {"runs until the order passes N", 3, {line(2), line(3), line(3), line(4), line(0)}, 4},
      {"Esc ends after the current frame", 40, {line(0), line(0, 0, {}, true), line(0)}, 2},
      {"when the lines run out Esc is down", 40, lines(3, line(0)), 4},
  };
  for (const Case& c : cases) {
    const auto frames = run(barScene, c.endOrder, c.script);
    EXPECT_EQ(frames.size(), c.frames) << c.what;
  }
}

TEST_F(Timeline, WithEscHeldEveryStepRunsItsPreparationAndOneFramePerScene) {
  const std::size_t scenesOfStep[] = {1, 1, 1, 1, 1, 1, 1, 2, 1};
  ASSERT_GE(timelineStepCount, 9);
  for (int k = 0; k < 9; ++k) {
    const auto frames = runCode([&] { runTimelineStep(k + 1); }, {});
    EXPECT_EQ(frames.size(), scenesOfStep[k]) << "step " << k + 1;
    switch (k + 1) {
      case 2:  // the square, and the distance table
        EXPECT_EQ(pictureBuffer[50 * 320 + 110], 63);
        EXPECT_EQ(pictureBuffer[149 * 320 + 209], 63);
        EXPECT_EQ(pictureBuffer[149 * 320 + 210], 0);
        EXPECT_EQ(distanceAt(160, 100), 378);
        break;
      case 3:
        EXPECT_EQ(pictureBuffer[128 * 256 + 128], 60);
        EXPECT_EQ(dac()[3 * 50], 0);
        EXPECT_EQ(dac()[3 * 51], 63);
        break;
      case 5:  // ramp 0..15 with the even entries black
        EXPECT_EQ(waveTable1[1000], roundEven(25 * sinl(20.0L)));
        EXPECT_EQ(dac()[3 * 15], 60);
        EXPECT_EQ(dac()[3 * 14], 0);
        break;
      case 6:
        EXPECT_EQ(waveTable3[0], 32);
        EXPECT_EQ(dac()[3 * 14], 56);
        break;
      case 8:  // the grey ramp over 256 entries, then the stripes' own colours
        EXPECT_EQ(dac()[3 * 255], 63);
        EXPECT_EQ(dac()[3 * 65], 16);
        EXPECT_EQ(dac()[3 * 3], 63);
        EXPECT_EQ(dac()[3 * 4], 0);
        break;
      case 9:
        EXPECT_EQ(waveTable1[64], 199);
        EXPECT_EQ(waveTable2[192], 1);
        EXPECT_EQ(dac()[3 * 63], 63);
        break;
      default:
        break;
    }
  }
}

}  // namespace
