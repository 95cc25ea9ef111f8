// The triangles: where silence holds them, and the offset they never write.
#include <gtest/gtest.h>

#include "demo/scenes/triangle_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

using TriangleScene = SceneTest;

TEST_F(TriangleScene, SilenceHoldsTheTrianglesAtColumn88) {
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

TEST_F(TriangleScene, TheSidewaysTriangleNeverWritesOffsetZero) {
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

}  // namespace
