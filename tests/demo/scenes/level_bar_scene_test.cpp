// The level bars: length and brightness, overlaps, and each frame against a
// plain per-pixel reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "demo/scenes/level_bar_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

using LevelBarScene = SceneTest;

TEST_F(LevelBarScene, BarsAreAsLongAndBrightAsTheSquareOfTheirLevel) {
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

TEST_F(LevelBarScene, TheLaterChannelWinsWhereBarsOverlap) {
  run(levelBarScene, 135, {line(136, 0, {64, 0, 0, 8})});
  EXPECT_EQ(pixel(0, 194), 63);
  EXPECT_EQ(pixel(0, 195), 4);  // channel 3's turned bar over channel 0's
  EXPECT_EQ(pixel(319, 0), 4);  // and its hanging bar over channel 0's turned one
  EXPECT_EQ(pixel(319, 5), 63);
}

TEST_F(LevelBarScene, MatchesThePlainPerPixelReading) {
  expectFramesAsDrawn(levelBarScene, 130,
                      [](std::vector<std::uint8_t>& out, const lab::ScriptLine& l) {
                        for (int ch = 0; ch < 4; ++ch) {
                          const int h = l.levels[ch] * l.levels[ch] / 16;
                          for (int x = 0; x <= 79; ++x) {
                            for (int y = 0; y <= std::min(h, 199); ++y) {
                              const int o = ch * 80 + y * 320 + x;
                              out[o] = out[63999 - o] = static_cast<std::uint8_t>(std::min(h, 63));
                            }
                          }
                        }
                      });
}

}  // namespace
