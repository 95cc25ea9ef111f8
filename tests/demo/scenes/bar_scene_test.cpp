// The bars: the phase step, the colour of a negative sum, and look-ups that
// read on past waveTable1.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "demo/scenes/bar_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

class BarScene : public scenetest::SceneTest {};

TEST_F(BarScene, APhaseStepPerFrameUntilOrder19AndAJumpPast900) {
  struct Case {
    int order, level1;
    u16 from, to;
  };
  for (const Case c : {Case{0, 0, 5, 6}, Case{0, 64, 5, 6}, Case{19, 64, 5, 8}, Case{19, 31, 5, 6},
                       Case{0, 0, 900, 1}, Case{19, 64, 898, 1}, Case{19, 64, 897, 900}}) {
    phase1 = c.from;
    run(barScene, 40, {line(c.order, 0, {0, c.level1}, true)});
    EXPECT_EQ(phase1, c.to) << c.order << " " << c.level1 << " " << c.from;
  }
}

TEST_F(BarScene, ANegativeSumShowsAsColour15) {
  struct Case {
    std::int16_t entry;  // waveTable2[t + v]; everything else 0
    u8 colour;
  };
  for (const Case c : {Case{-60, 15}, Case{-56, 15}, Case{-55, 0}, Case{5, 8}, Case{-49, 0}}) {
    std::fill(std::begin(waveTables), std::end(waveTables), 0);
    phase1 = 99;
    waveTable2[100 + 3] = c.entry;
    run(barScene, 40, {line(0, 0, {0, 0, 0, 0, 0, 0, 0, 3}, true)});
    EXPECT_TRUE(std::all_of(screen, screen + 64000, [&](u8 b) { return b == c.colour; }))
        << c.entry;
  }
}

TEST_F(BarScene, LookUpsReadOnPastWaveTableOne) {
  std::fill(std::begin(waveTables), std::end(waveTables), 0);
  // Bar r's first look-up is waveTable2[t + r + 25 + v], its second
  // waveTable1[t + r + v + a + 30]; at t = 900, bar 99 reads waveTable1[1029],
  // which is waveTable2[28].
  phase1 = 899;
  waveTable2[28] = 70;  // b = 70 for the bars that reach it: (70 + 55) / 7 = 17, shown 15
  run(barScene, 40, {line(0, 0, {}, true)});
  EXPECT_EQ(pixel(0, 2 * 99), 15);
  EXPECT_EQ(pixel(0, 2 * 99 + 1), 15);
  EXPECT_EQ(pixel(0, 0), 55 / 7);
}

}  // namespace
