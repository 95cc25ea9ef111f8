// The wire scenes: the wire's own generator, the margin, the jumps of channel
// 1, and the edge bars of channel 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "demo/scenes/wire_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

class WireScenes : public scenetest::SceneTest {
 protected:
  WireScenes() {
    randomLow = 0x1234;
    randomHigh = 0x5678;
  }
  // Every lit pixel of the screen, as (x, y).
  std::set<std::pair<int, int>> lit(u8 colour) const {
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (pixel(x, y) == colour) pixels.insert({x, y});
      }
    }
    return pixels;
  }
};

TEST_F(WireScenes, LcgRandomIsTheLinearCongruentialStep) {
  lcgSeed = 0;
  EXPECT_EQ(lcgRandom(7), 0);  // seed 1
  EXPECT_EQ(lcgSeed, 1u);
  lcgSeed = 0xFFFFFFFFu;
  EXPECT_EQ(lcgRandom(7), 6);  // seed 4160191484
  EXPECT_EQ(lcgSeed, 4160191484u);
}

TEST_F(WireScenes, PointsClampedToTheMarginKeepTheJitterOnScreen) {
  struct Case {
    std::int16_t value;
    int lowX, lowY;  // the 7 x 7 corner the wire is pressed into
  };
  for (const Case c : {Case{32, 313, 193}, Case{-32, 0, 0}}) {
    std::fill(std::begin(waveTables), std::end(waveTables), c.value);
    clearBuffer(backBuffer);
    run(wireScene, 0, {line(1)});
    const auto pixels = lit(15);
    ASSERT_FALSE(pixels.empty());
    for (const auto& [x, y] : pixels) {
      EXPECT_TRUE(x >= c.lowX && x < c.lowX + 7 && y >= c.lowY && y < c.lowY + 7) << x << "," << y;
    }
  }
}

TEST_F(WireScenes, ALoudChannelOneJumpsToANewPhaseEveryFrame) {
  for (int frame = 0; frame < 5; ++frame) {
    phase1 = 100;
    const u16 low = randomLow;
    const u16 high = randomHigh;
    nextRandom(1);
    const u16 expected = nextRandom(700);
    randomLow = low;
    randomHigh = high;
    run(wireScene, 0, {line(1, 0, {0, 64})});
    EXPECT_EQ(phase1, expected);
  }
  // 64 - level is the limit: level 63 draws with limit 1 as well, silence with 64.
  phase1 = 700;
  phase2 = 701;
  run(wireScene, 0, {line(1)});
  EXPECT_LE(phase1, 700);
  EXPECT_EQ(phase2, 0);
}

TEST_F(WireScenes, TheFirstFrameDrawsOverTheBackBufferLaterOnesOnACleanOne) {
  std::fill(std::begin(waveTables), std::end(waveTables), 0);
  backBuffer[5] = 99;
  run(wireScene, 0, {line(1)});
  EXPECT_EQ(pixel(5, 0), 99);
  run(wireScene, 9, {line(1), line(1)});
  EXPECT_EQ(pixel(5, 0), 0);
}

TEST_F(WireScenes, EdgeWireSetsItsGreysAndGrowsBarsWithChannelZero) {
  std::fill(std::begin(waveTables), std::end(waveTables), 0);  // the wire stays at the centre
  struct Case {
    int level;
    int width;  // w + 1 columns at each edge
  };
  for (const Case c : {Case{0, 1}, Case{5, 1}, Case{6, 2}, Case{64, 129}}) {
    run(edgeWireScene, 0, {line(1, 0, {c.level})});
    EXPECT_EQ(dac()[3 * 15], 63);
    EXPECT_EQ(dac()[3 * 14], 32);
    for (const int y : {0, 99, 199}) {
      EXPECT_EQ(pixel(c.width - 1, y), 14) << c.level;
      EXPECT_EQ(pixel(320 - c.width, y), 14) << c.level;
      EXPECT_EQ(pixel(c.width, y), 0) << c.level;
      EXPECT_EQ(pixel(319 - c.width, y), 0) << c.level;
    }
  }
}

}  // namespace
