// The ripple: amplitude zero, the square of channel 7, and each frame against
// a plain per-pixel remap.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/ripple_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::livelyScript;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// The scene needs a picture to distort and the distance table in place before its first frame;
// neither test body builds them.
class RippleScene : public scenetest::SceneTest {
 protected:
  RippleScene() {
    busyPicture();
    buildDistanceTable();
  }
};

TEST_F(RippleScene, AmplitudeZeroShowsThePictureUndistorted) {
  // At amplitude zero all offsets are zero, so each pixel reads its own place. The amplitude uses
  // the phase before its step to 48.
  phase1 = 47;  // round(5 sin(4.7)) + 5 = 0
  run(rippleScene, 0, {line(1)});
  EXPECT_EQ(phase1, 48);
  EXPECT_TRUE(
      std::all_of(rippleOffsets, rippleOffsets + 200, [](std::int16_t o) { return o == 0; }));
  EXPECT_TRUE(std::equal(screen, screen + 64000, pictureBuffer));
}

TEST_F(RippleScene, TheSquareTakesChannelSevensLevelAndMovesAtRow52) {
  struct Case {
    int row;
    int level;
    int left;  // -1: no square
  };
  // The level must be above 1 for a square to appear. Rows 51 and 52 sit on either side of the
  // move from column 40 to column 240.
  for (const Case c : {Case{0, 1, -1}, Case{0, 0, -1}, Case{51, 2, 40}, Case{52, 64, 240}}) {
    // Set again for each case, since a run steps it; amplitude zero lets the pixels outside the
    // square be compared with the picture directly.
    phase1 = 47;
    run(rippleScene, 0, {line(1, c.row, {0, 0, 0, 0, 0, 0, 0, c.level})});
    for (const int left : {40, 240}) {
      const bool lit = left == c.left;
      // Two opposite corners and the middle of the 40 x 40 square, relative to its left column.
      for (const auto& [x, y] : {std::pair{0, 80}, {39, 119}, {20, 100}}) {
        const u8 shown = pixel(left + x, y);
        if (lit) {
          EXPECT_EQ(shown, c.level) << c.row;
        } else {
          EXPECT_EQ(shown, pictureBuffer[y * 320 + left + x]) << c.row;
        }
      }
    }
  }
}

TEST_F(RippleScene, MatchesThePlainRemap) {
  phase1 = 3;
  expectSameAsReference(
      rippleScene, 40, livelyScript(), [] {},
      [](const lab::ScriptLine& l) {
        phase1 = static_cast<u16>(phase1 + (l.levels[2] + l.levels[1] + l.levels[0]) / 32);
        // The amplitude runs from 0 to 10 and is taken before the extra phase step, the offsets
        // after it. Swapping the two would shift the ripple against its strength.
        const int amp = roundEven(5 * sinl(static_cast<long double>(phase1) / 10)) + 5;
        phase1 = static_cast<u16>(phase1 + 1);
        for (int i = 0; i < 200; ++i) {
          const auto w = static_cast<u16>((phase1 + i) * 15);
          // The angle is in degrees, 15 per entry, so a wave spans 24 pixels of distance. Both
          // results are cut towards zero in turn: 29 at amplitude 5 gives 7.25, so 7.
          const int t = truncToZero(30 * sinl(w * pi / 180));
          rippleOffsets[i] =
              static_cast<std::int16_t>(truncToZero(static_cast<long double>(t) * amp / 20));
        }
        int at = 0;
        for (int y = -100; y < 100; ++y) {
          for (int x = -160; x < 160; ++x) {
            // The farthest corner is round(sqrt(160 * 160 + 100 * 100)) = 189 away, inside the 200
            // entries.
            const int o = rippleOffsets[roundEven(sqrtl(static_cast<long double>(x * x + y * y)))];
            // A row above the top turns into a large word, -5 into 65531, and so shows row 199
            // just as a row below the bottom does.
            auto r = static_cast<u16>(y + 100 + o);
            if (r >= 199) r = 199;
            // The column is not limited: x = 159 with offset 15 gives 334, which is column 14 of
            // the next row.
            backBuffer[at++] = pictureBuffer[static_cast<u16>(160 + x + o + 320 * r)];
          }
        }
        // Drawn after the remap, so the square itself is never distorted.
        if (l.levels[7] > 1) {
          const int x0 = l.row < 52 ? 40 : 240;
          for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 40; ++j) backBuffer[(80 + i) * 320 + x0 + j] = l.levels[7];
          }
        }
        copyBuffer(backBuffer, screen);
      });
}

}  // namespace
