// The column reveal: silence and loudness, the phase steps, and each frame
// against a plain per-pixel reading.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "demo/extended_math.h"
#include "demo/scenes/column_reveal_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::prepareStep;
using scenetest::SceneTest;

class ColumnRevealScene : public SceneTest {
 protected:
  ColumnRevealScene() {
    std::memset(pictureBuffer, 7, bufferBytes);
    // The offset of 100 lifts a sine of amplitude 99 above 0. A column shows when its entry
    // exceeds 3 times the level of channel 1, so silence shows all of them only if no entry is 0
    // or less.
    for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  }
  // Counts the columns lit in rows 0 to 198. A partly lit column fails the test, since the scene
  // shows a column whole or not at all.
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

TEST_F(ColumnRevealScene, SilenceShowsEveryColumnButNeverTheBottomRow) {
  // Order 96 is already past the end order 95, so exactly one frame is drawn.
  run(columnRevealScene, 95, {line(96)});
  EXPECT_EQ(shownColumns(), 320);
  EXPECT_EQ(lastRowLit(), 0);
}

TEST_F(ColumnRevealScene, LoudChannelOneLeavesOnlyTheTableTops) {
  phase1 = 77;
  // Level 64 puts the threshold at 3 * 64 = 192, which only entries from 193 up can pass.
  run(columnRevealScene, 95, {line(96, 0, {0, 64})});
  EXPECT_LT(shownColumns(), 320 / 4);
  EXPECT_EQ(lastRowLit(), 0);
}

TEST_F(ColumnRevealScene, ChannelsSevenAndFiveSetThePhaseSteps) {
  struct Case {
    int level5, level7, step1, step2;
  };
  // The cases follow 8 - level / 4, with channel 7 driving phase1 and channel 5 driving phase2:
  // level 32 stops a phase and level 64 runs it backwards by 8.
  const Case cases[] = {{0, 0, 8, 8}, {32, 32, 0, 0}, {0, 64, -8, 8}, {64, 0, 8, -8}};
  for (const Case& c : cases) {
    phase1 = phase2 = 1000;
    run(columnRevealScene, 95, {line(96, 0, {0, 0, 0, 0, 0, c.level5, 0, c.level7})});
    EXPECT_EQ(phase1, 1000 + c.step1) << c.level5 << "," << c.level7;
    EXPECT_EQ(phase2, 1000 + c.step2) << c.level5 << "," << c.level7;
  }
}

TEST_F(ColumnRevealScene, MatchesThePlainPerPixelReading) {
  prepareStep(14);
  // Filled after the preparation so that this pattern is the one shown. It varies along the rows
  // and down the columns, so a column copied from the wrong place is noticed, which the constant 7
  // would not reveal.
  for (int i = 0; i < 64000; ++i)
    pictureBuffer[i] = static_cast<std::uint8_t>(i * 7 / 320 + i % 13);
  expectFramesAsDrawn(columnRevealScene, 90,
                      [](std::vector<std::uint8_t>& out, const lab::ScriptLine& l) {
                        // The mask keeps each index within the 256 entries filled as one period,
                        // however far the phases have run.
                        const auto w = [](int i) { return waveTable1[i & 0xFF]; };
                        for (int x = 0; x < 320; ++x) {
                          const int a = w(2 * phase1 + 16 * x);
                          const int i = (w(phase2) + phase2 + x + a) & 0xFF;
                          if (waveTable1[255 - i] > 3 * l.levels[1]) {
                            // Row 199 is left out, so it stays 0 in the expected picture.
                            for (int y = 0; y <= 198; ++y)
                              out[y * 320 + x] = pictureBuffer[y * 320 + x];
                          }
                        }
                      });
}

}  // namespace
