// The random interludes: which routine runs, and when the choice changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/scenes/random_interlude.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

using RandomInterlude = SceneTest;

TEST_F(RandomInterlude, GeneratorWordsZeroRunTheTileZoomOnly) {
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

TEST_F(RandomInterlude, AFirstDrawOtherThanZeroKeepsTheRoutine) {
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

}  // namespace
