// The blobs: where the spots start, how they saturate, when the phase moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/scene_helpers.h"
#include "demo/scenes/blob_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

class BlobScene : public scenetest::SceneTest {};

TEST_F(BlobScene, SpotZeroStartsAt205And150) {
  // A spot table with a single 1 at its centre marks each spot's centre.
  std::fill(pictureBuffer, pictureBuffer + 65536, 0);
  pictureBuffer[128 * 256 + 128] = 1;
  phase1 = 0;
  run(blobScene, 0, {line(1)});
  EXPECT_GE(pixel(205 + 15, 150 + 15), 1);
  int total = 0;
  for (int i = 0; i < 64000; ++i) total += screen[i];
  EXPECT_EQ(total, 30);
  EXPECT_TRUE(std::all_of(backBuffer, backBuffer + 64000, [](u8 b) { return b == 0; }));
}

TEST_F(BlobScene, OverlapsSaturateAt63) {
  buildSpotTable();
  phase1 = 0;
  run(blobScene, 0, {line(1)});
  EXPECT_EQ(*std::max_element(screen, screen + 64000), 63);
  // Every spot lies wholly on the screen, inside x 20..299 and y 20..179.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (x < 20 || x >= 300 || y < 20 || y >= 180) {
        ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
      }
    }
  }
}

TEST_F(BlobScene, PhaseMovesOnlyWhenChannelsZeroToTwoReach128) {
  buildSpotTable();
  struct Case {
    int l0, l1, l2;
    u16 step;
  };
  for (const Case c :
       {Case{0, 0, 0, 0}, Case{64, 63, 0, 0}, Case{64, 64, 0, 1}, Case{64, 64, 64, 1}}) {
    phase1 = 100;
    const auto frames = run(blobScene, 9, {line(1), line(1, 0, {c.l0, c.l1, c.l2}, true)});
    EXPECT_EQ(phase1, 100 + c.step);
    EXPECT_EQ(frames[0] == frames[1], c.step == 0);
  }
}

}  // namespace
