// The mirror warp: its centre, its wrap-around and its lens, and each frame
// against a plain per-pixel remap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "demo/extended_math.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::livelyScript;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// The step's sine and cosine tables of 256 steps.
void sineTables256(int amplitude) {
  // 256 entries make one full turn, so a phase taken modulo 256 is an angle.
  for (int k = 0; k < 256; ++k) {
    waveTable1[k] = sine256(amplitude, k);
    waveTable2[k] = cosine256(amplitude, k);
  }
}

// Amplitude 40 scales the remap: the offsets are in 64ths of a pixel, so one screen step moves at
// most 40 / 64 of a picture pixel along each axis.
class MirrorWarpScene : public scenetest::SceneTest {
 protected:
  MirrorWarpScene() {
    sineTables256(40);
    busyPicture();
  }
};

// At (160, 100) every product is zero whatever the angle, leaving u = 100 and v = 0: 100 * 320 +
// (100 >> 6) + 32 = 32033. Columns mirror because only the distance from column 160 counts.
TEST_F(MirrorWarpScene, CentreAlwaysShowsOffset32033AndColumnsMirror) {
  pictureBuffer[32033] = 201;
  for (const u16 start : {u16{0}, u16{37}, u16{200}, u16{65535}}) {
    phase1 = start;
    run(mirrorWarpScene, 0, {line(1)});
    EXPECT_EQ(pixel(160, 100), 201) << start;
    for (int y = 0; y < 200; y += 7) {
      // Column 0 is left out, as its partner would be column 320.
      for (int k = 1; k < 160; ++k) ASSERT_EQ(pixel(160 - k, y), pixel(160 + k, y));
    }
  }
}

// With sine 0 and cosine 40, row 0 gives v = -4000, which is 61536 in 16 bits. Then (961 + 100) *
// 320 + 1 + 32 = 339553, which wraps to 11873.
TEST_F(MirrorWarpScene, AtAngleZeroTheTopCentreWrapsTo11873) {
  pictureBuffer[11873] = 202;
  phase1 = 0;
  run(mirrorWarpScene, 0, {line(1)});
  EXPECT_EQ(waveTable1[0], 0);
  EXPECT_EQ(waveTable2[0], 40);
  EXPECT_EQ(pixel(160, 0), 202);
}

TEST_F(MirrorWarpScene, SilenceFreezesTheLensAndLevelsTurnIt) {
  phase1 = 5;
  const auto frames = run(mirrorWarpScene, 9, {line(2), line(2), line(2, 0, {}, true)});
  EXPECT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], frames[2]);
  EXPECT_EQ(phase1, 5);
  // Each frame divides its own sum by 32 and drops the rest: 191 gives 5 and 31 gives 0. Carrying
  // the rest over would give 6.
  run(mirrorWarpScene, 9, {line(2, 0, {64, 64, 63}), line(2, 0, {31, 0, 0}, true)});
  EXPECT_EQ(phase1, 5 + 191 / 32);
  EXPECT_TRUE(std::all_of(backBuffer, backBuffer + 64000, [](u8 b) { return b == 0; }));
}

TEST_F(MirrorWarpScene, MatchesThePlainRemap) {
  phase1 = 1000;
  expectSameAsReference(
      mirrorWarpScene, 40, livelyScript(), [] {},
      [](const lab::ScriptLine& l) {
        phase1 = static_cast<u16>(phase1 + (l.levels[0] + l.levels[2] + l.levels[1]) / 32);
        const int a = phase1 % 256;
        // A negative sine becomes a large word, -40 turning into 65496. The products below are cut
        // to 16 bits again, so they still come out right modulo 65536.
        const auto s = static_cast<u16>(waveTable1[a]);
        const auto k = static_cast<u16>(waveTable2[a]);
        for (int y = 0; y < 200; ++y) {
          for (int x = 0; x < 320; ++x) {
            const auto rowA = static_cast<u16>((y - 100) * s);
            const auto rowB = static_cast<u16>((y - 100) * k);
            const int d = std::abs(160 - x);
            const auto u = static_cast<u16>(rowA - d * s + 100);
            const auto v = static_cast<u16>(d * k + rowB);
            // The shift works on the unsigned word, so a negative v does not keep its sign; the
            // cast then folds the large sum back into 16 bits.
            auto src = static_cast<u16>(((v >> 6) + 100) * 320 + (u >> 6) + 32);
            // Offsets 64000 to 65535 lie behind the picture and all show its first pixel.
            if (src > 63999) src = 0;
            backBuffer[y * 320 + x] = pictureBuffer[src];
          }
        }
        copyBuffer(backBuffer, screen);
        clearBuffer(backBuffer);
      });
}

}  // namespace
