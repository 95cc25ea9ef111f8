// The crossing bars: loud notes toggle a bar, and the word left for the
// jumping square.
#include <gtest/gtest.h>

#include <vector>

#include "demo/scenes/crossing_bars_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

using CrossingBarsScene = SceneTest;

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

TEST_F(CrossingBarsScene, LoudNotesToggleABarBetweenThinAndThick) {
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

TEST_F(CrossingBarsScene, TheLastVerticalBarLeavesItsWidthLessOneForTheSquare) {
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

}  // namespace
