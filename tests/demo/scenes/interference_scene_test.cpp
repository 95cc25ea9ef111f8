// The interference: the bands at phase zero, and each frame against a plain
// per-pixel reading.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "demo/extended_math.h"
#include "demo/scenes/interference_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// The tests call the scene directly, so the fixture fills the tables it reads. Both hold one sine
// period around 100, from 1 at entry 192 to 199 at entry 64.
class InterferenceScene : public scenetest::SceneTest {
 protected:
  InterferenceScene() {
    for (int k = 0; k < 256; ++k) {
      waveTable1[k] = waveTable2[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
    }
  }
};

TEST_F(InterferenceScene, RowZeroIsInABandAtPhaseZero) {
  // Only the low byte of the phase indexes the tables, so 256 * 7 acts as phase zero. Row 0 then
  // reads waveTable2[0] = 100 and waveTable1[100] = 163, which is above 100 and adds 31 in every
  // column.
  phase1 = 256 * 7;
  phase2 = 3;
  run(interferenceScene, 0, {line(1)});
  EXPECT_EQ(waveTable1[100], 163);
  for (int x = 0; x < 320; ++x) ASSERT_GE(pixel(x, 0), 31) << x;
  // A pixel in no band is 0, in a row or column band 31, and where both cross 62.
  std::set<u8> colours(screen, screen + 64000);
  EXPECT_EQ(colours, (std::set<u8>{0, 31, 62}));
}

TEST_F(InterferenceScene, MatchesThePlainReadingAndStandsStillInSilence) {
  phase1 = 40000;
  // Close to the 16-bit limit on purpose: level 64 adds 32 and gives 65532, then level 33 adds
  // 1089 / 128 = 8 and wraps to 4.
  phase2 = 65500;
  std::vector<lab::ScriptLine> script{line(0, 0, {0, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64}),
                                      line(0, 0, {0, 0, 0, 0, 0, 0, 20, 9, 0, 0, 33}),
                                      line(0, 0, {}), line(0, 0, {}, true)};
  expectSameAsReference(
      interferenceScene, 40, script, [] {},
      [](const lab::ScriptLine& l) {
        // The phases step before the frame is drawn. Levels 20 and 9 add 29 * 29 / 256 = 3, the
        // fraction being dropped.
        int s = l.levels[7] + l.levels[6];
        phase1 = static_cast<u16>(phase1 + static_cast<u16>(s * s) / 256);
        s = l.levels[10];
        phase2 = static_cast<u16>(phase2 + static_cast<u16>(s * s) / 128);
        for (int y = 0; y < 200; ++y) {
          for (int x = 0; x < 320; ++x) {
            u8 c = 0;
            // Every index wraps at 256, the inner sums too. The row term uses phase1 and y only;
            // the column term below swaps the tables and uses phase2 and x.
            if (static_cast<u16>(
                    waveTable1[static_cast<u8>(waveTable2[static_cast<u8>(phase1 + y)] + y)]) > 100)
              c = 31;
            if (static_cast<u16>(
                    waveTable2[static_cast<u8>(waveTable1[static_cast<u8>(phase2 + x)] + x)]) > 100)
              c += 31;
            backBuffer[y * 320 + x] = c;
          }
        }
        copyBuffer(backBuffer, screen);
        clearBuffer(backBuffer);
      });
  // Silence adds zero to both phases, so two silent frames must have the same hash.
  const auto frames = run(interferenceScene, 40, {line(0), line(0, 0, {}, true)});
  EXPECT_EQ(frames[0], frames[1]);
}

}  // namespace
