// The jumping square: where it stands for each loudness, shift and order.
#include <gtest/gtest.h>

#include "demo/extended_math.h"
#include "demo/scenes/jumping_square_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

using JumpingSquareScene = SceneTest;

TEST_F(JumpingSquareScene, SquareJumpsLeftWithLoudnessAndShrinksInTheLastOrder) {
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
