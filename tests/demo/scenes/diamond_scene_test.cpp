// The diamonds: when they circle, how they are clipped, how bright they are,
// and each frame against a plain per-pixel reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/extended_math.h"
#include "demo/scenes/diamond_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

using DiamondScene = SceneTest;

// The end order is 51, so 47 is the last still order and 48 the first that moves. phase1 counts
// only the moving frames: 100, 100, 101, 102, 103. Loud levels alone change nothing before then,
// hence the equal first two hashes.
TEST_F(DiamondScene, StandStillUntilFourOrdersBeforeTheEndThenCircle) {
  phase1 = 100;
  std::vector<std::uint16_t> phases;
  // Levels 16 and 16 give a circling radius of (32 * 32) >> 6 = 16, so the move at order 48 surely
  // shows as a different picture.
  const auto loud = {0, 0, 0, 0, 0, 0, 16, 16};
  const auto hashes = run(diamondScene, 51,
                          {line(0, 0, loud), line(47, 0, loud), line(48, 0, loud),
                           line(51, 0, loud), line(52, 0, loud)},
                          [&] { phases.push_back(phase1); });
  EXPECT_EQ(phases, (std::vector<std::uint16_t>{100, 100, 101, 102, 103}));
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_NE(hashes[1], hashes[2]);
}

TEST_F(DiamondScene, DiamondsAtHomeAreClippedToTheScreen) {
  // The bytes behind the visible frame are filled with a marker, so that a diamond drawn past the
  // last row shows up as a changed byte.
  std::memset(backBuffer + frameBytes, 0xAB, bufferBytes - frameBytes);
  // Order 0 lies well before the end order 51, so the centres keep their home places although the
  // levels are loud.
  run(diamondScene, 51, {line(0, 0, {0, 0, 0, 0, 0, 0, 16, 16})});
  const int homes[12][2] = {{80, 20},   {80, 180},  {0, 100},   {0, -60},   {0, 260},   {240, 20},
                            {240, 180}, {320, 100}, {320, -60}, {320, 260}, {160, -60}, {160, 260}};
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = std::any_of(std::begin(homes), std::end(homes), [&](const int* h) {
        // A diamond is all points within 80 steps of its centre, counted along rows and columns.
        // The one at (80, 20) reaches down to row 100 in column 80.
        return std::abs(x - h[0]) + std::abs(y - h[1]) <= 80;
      });
      wrong += pixel(x, y) != (inside ? 0 : 63);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(std::all_of(backBuffer + frameBytes, backBuffer + bufferBytes,
                          [](std::uint8_t b) { return b == 0xAB; }));
}

TEST_F(DiamondScene, BrightnessFollowsChannelsSixAndSeven) {
  struct Case {
    int level6, level7, entry, value;
  };
  // k is (level6 + level7) squared over 64, and an entry shows entry * k / 16, at most 63. With k
  // = 64, entry 15 gives 60, while entry 16 would give 64 and is held at 63.
  const Case cases[] = {
      {0, 0, 63, 0},     // silence: k = 0, everything black
      {16, 16, 40, 40},  // k = 16: the ramp unscaled
      {16, 16, 63, 63},  //
      {32, 32, 15, 60},  // k = 64: four times brighter,
      {32, 32, 16, 63},  // saturating at 63
  };
  for (const Case& c : cases) {
    run(diamondScene, 0, {line(9, 0, {0, 0, 0, 0, 0, 0, c.level6, c.level7})});
    EXPECT_EQ(dac()[3 * c.entry], c.value) << c.level6 << " entry " << c.entry;
  }
}

TEST_F(DiamondScene, MatchesThePlainPerPixelReading) {
  const int hx[12] = {80, 80, 0, 0, 0, 240, 240, 320, 320, 320, 160, 160};
  const int hy[12] = {20, 180, 100, -60, 260, 20, 180, 100, -60, 260, -60, 260};
  phase1 = 500;
  expectFramesAsDrawn(
      diamondScene, 0, [&](std::vector<std::uint8_t>& out, const lab::ScriptLine& l) {
        std::fill(out.begin(), out.end(), 63);
        // The radius grows with the square of the sum: two levels of 64 give 128 * 128 / 64 = 256
        // pixels, enough to carry diamonds in from outside the screen or off it.
        const int sum = l.levels[7] + l.levels[6];
        const int s = (sum * sum) >> 6;
        for (int j = 0; j < 12; ++j) {
          // Each diamond runs one radian ahead of the one before. The division is done in long
          // double, so every phase step turns the circle by a sixth of a radian.
          const long double angle = static_cast<long double>(phase1) / 6 + j;
          const int cx = hx[j] + roundEven(s * sinl(angle));
          const int cy = hy[j] + roundEven(s * cosl(angle));
          // r counts rows inward from both tips. At r = 0 only the tips 80 rows above and below
          // the centre are set; at r = 80 both halves meet in a row 161 pixels wide.
          for (int r = 0; r <= 80; ++r) {
            const int ya = cy + 80 - r;
            const int yb = cy - 80 + r;
            for (int c = 0; c <= r; ++c) {
              for (const auto& [x, y] :
                   {std::pair{cx - c, ya}, {cx + c, ya}, {cx + c, yb}, {cx - c, yb}}) {
                // Columns need their own check: x = -1 would otherwise land on column 319 of the
                // row above.
                if (x >= 0 && x <= 319 && y >= 0 && y <= 199) out[y * 320 + x] = 0;
              }
            }
          }
        }
      });
}

}  // namespace
