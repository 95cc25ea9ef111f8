// The stripes: their colours, their stillness in silence, and each frame
// against a plain per-pixel reading.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/scenes/stripe_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::livelyScript;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// Nothing is prepared here, because the scene builds its palette, wave table and distance picture
// itself, as the first test checks.
class StripeScene : public scenetest::SceneTest {};

TEST_F(StripeScene, EvenColoursBlackOddWhiteAndColoursZeroAndOneUntouched) {
  // Colours 0 and 1 get values of their own first, so that a write to either by the scene would
  // show.
  setColor(0, 1, 2, 3);
  setColor(1, 4, 5, 6);
  run(stripeScene, 0, {line(1)});
  EXPECT_EQ(dac()[0], 1);
  EXPECT_EQ(dac()[3], 4);
  for (int i = 2; i <= 63; ++i) EXPECT_EQ(dac()[3 * i], i % 2 == 1 ? 63 : 0) << i;
  // The wave is 8 sin + 9, so it stays between 1 and 17 and is never zero or negative.
  EXPECT_EQ(waveTable1[64], 17);
  EXPECT_EQ(waveTable1[192], 1);
  EXPECT_EQ(pictureBuffer[0], 45);  // the corner: 181 / 4
  // The corner is the farthest point from the centre, so 45 is the largest value in the table and
  // no pixel can exceed it.
  EXPECT_TRUE(std::all_of(screen, screen + 64000, [](u8 b) { return b >= 39 / 4 && b <= 45; }));
}

TEST_F(StripeScene, ChannelSixSilentStandsStill) {
  // The second frame has channels 0 and 1 at full level and another row, and must still match:
  // only channel 6 moves the stripes.
  const auto frames = run(stripeScene, 9, {line(1), line(1, 5, {64, 64}), line(9)});
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[1], frames[2]);
}

TEST_F(StripeScene, MatchesThePlainReading) {
  phase1 = 12345;
  expectSameAsReference(
      stripeScene, 40, livelyScript(),
      [] {
        // Pairs 2 and 3 up to 62 and 63: the even one black, the odd one white.
        for (int i = 1; i <= 31; ++i) {
          setColor(static_cast<u8>(2 * i + 1), 63, 63, 63);
          setColor(static_cast<u8>(2 * i), 0, 0, 0);
        }
        for (int k = 0; k < 256; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(8, k) + 9);
        for (int r = 0; r < 256; ++r) {
          for (int c = 0; c < 256; ++c) {
            const long double d =
                sqrtl(static_cast<long double>((r - 128) * (r - 128) + (c - 128) * (c - 128)));
            // The distance from (128, 128) is rounded before the division: 3.6 becomes 4 and gives
            // 1, where cutting it first would give 0.
            pictureBuffer[r * 256 + c] = static_cast<u8>(roundEven(d) / 4);
          }
        }
      },
      [](const lab::ScriptLine& l) {
        const int level = l.levels[6];
        // Level 64 steps the phase by 16, while 15 * 15 = 225 is below 256, so levels under 16 do
        // not move it at all.
        phase1 = static_cast<u16>(phase1 + ((level * level) >> 8));
        const std::int16_t* w = waveTable1;
        const u8* t = pictureBuffer;
        for (int y = 0; y < 200; ++y) {
          for (int x = 0; x < 320; ++x) {
            // Each wave value feeds the index of the next lookup, and each index is cut to a byte
            // to stay within the 256 entries.
            const u8 b = static_cast<u8>(w[static_cast<u8>(phase1 + 50 + y + x)]);
            const int col = w[static_cast<u8>(x + 20 + w[b])];
            // Two wave values from 1 to 17 add up to 2 to 34, so t[f] reads only the start of the
            // table's first row, with values from 39 to 45.
            const auto f =
                static_cast<u16>(w[static_cast<u8>(phase1)] +
                                 w[static_cast<u8>(w[static_cast<u8>(phase1 + 150)] + 10 + y +
                                                   w[static_cast<u8>(phase1 + y + x)])]);
            // The table is 256 wide but the step is 320, and the reference must keep that: value
            // 41 gives 13120, which is row 51, column 64.
            backBuffer[y * 320 + x] = t[static_cast<u16>(t[f] * 320 + col)];
          }
        }
        // No clearing is needed afterwards, as every frame writes all 64000 pixels.
        copyBuffer(backBuffer, screen);
      });
}

}  // namespace
