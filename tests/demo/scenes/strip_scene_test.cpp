// The picture strips: which strip is drawn where and for how long, the square
// of channel 7, and the uneven fade of order 15.
#include <gtest/gtest.h>

#include <vector>

#include "demo/scenes/strip_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::lines;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

class StripScene : public scenetest::SceneTest {
 protected:
  StripScene() {
    // Pixel (c, r) of the 640 x 100 picture: its column / 3, never 0.
    for (int r = 0; r < 100; ++r) {
      for (int c = 0; c < 640; ++c) pictureBuffer[r * 640 + c] = static_cast<u8>(1 + c / 3);
    }
  }
};

TEST_F(StripScene, TheFirstFrameDrawsStripOneAtColumnZero) {
  phase1 = 7;
  run(stripScene, 0, {line(3)});
  for (int r = 0; r < 100; r += 9) {
    for (int c = 0; c < 320; ++c) ASSERT_EQ(pixel(c, r), c < 80 ? 1 + c / 3 : 0) << c;
  }
  EXPECT_EQ(phase1, 1);
}

TEST_F(StripScene, EachStripIsHeldForItsSwingOfFrames) {
  struct Case {
    int order;
    std::vector<int> lasts;  // frames each of strips 1..9 stays, hold + 1
  };
  const Case cases[] = {{0, {25, 21, 17, 12, 8, 6, 7, 9, 14}},
                        {15, {30, 26, 22, 17, 13, 11, 12, 14, 19}}};
  for (const Case& c : cases) {
    std::vector<u16> strips;
    run(stripScene, 15, lines(200, line(c.order)), [&] { strips.push_back(phase1); });
    std::vector<int> lasts;
    for (std::size_t i = 0; i < strips.size();) {
      std::size_t j = i;
      while (j < strips.size() && strips[j] == strips[i]) ++j;
      if (j < strips.size()) lasts.push_back(static_cast<int>(j - i));
      i = j;
    }
    lasts.resize(9);
    EXPECT_EQ(lasts, c.lasts) << c.order;
    EXPECT_EQ(strips.front(), 1);
  }
}

TEST_F(StripScene, TheLastStripRunsOnIntoTheNextRow) {
  // Strip 9 (columns 520..639) goes to columns 218..337: its columns
  // 102..119 continue at the start of the next row.
  std::vector<u8> seen;
  run(stripScene, 15, lines(150, line(15)), [&] {
    if (phase1 == 9 && seen.empty()) seen.assign(screen, screen + 64000);
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0 * 320 + 218], 1 + 520 / 3);
  EXPECT_EQ(seen[0 * 320 + 319], 1 + 621 / 3);
  EXPECT_EQ(seen[1 * 320 + 0], 1 + 622 / 3);
  EXPECT_EQ(seen[1 * 320 + 17], 1 + 639 / 3);
}

TEST_F(StripScene, TheSquareTakesChannelSevenAndFadesUnevenlyInOrder15) {
  // Level 64 paints colour 64; level 1 paints nothing.
  run(stripScene, 15, {line(3, 10, {0, 0, 0, 0, 0, 0, 0, 64})});
  EXPECT_EQ(pixel(40, 130), 64);
  EXPECT_EQ(pixel(79, 169), 64);
  EXPECT_EQ(pixel(80, 169), 0);
  run(stripScene, 15, {line(3, 10, {0, 0, 0, 0, 0, 0, 0, 1})});
  EXPECT_EQ(pixel(40, 130), 0);

  // In order 15 the square moves right at row 52; the old one's odd offsets stay.
  run(stripScene, 15,
      {line(15, 51, {0, 0, 0, 0, 0, 0, 0, 10}), line(15, 52, {0, 0, 0, 0, 0, 0, 0, 20}),
       line(15, 52, {}, true)});
  for (int x = 40; x < 80; ++x) {
    EXPECT_EQ(pixel(x, 130), (130 * 320 + x) % 2 == 1 ? 10 : 0) << x;
  }
  EXPECT_EQ(pixel(241, 131), 20);
}

}  // namespace
