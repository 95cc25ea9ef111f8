// The tile zoom: the untouched row and column, its two modes, zoom 64, and each
// frame against a plain tiling.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "state/show_state.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::livelyScript;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// Each test seeds the phases or buffers, runs tileZoomScene on a scripted song and reads the
// pixels back. The constructor sets the picture up before every test body, and two tests take
// their expected pixels straight from pictureBuffer.
class TileZoomScene : public scenetest::SceneTest {
 protected:
  TileZoomScene() { busyPicture(); }
};

// The tile passes reach only rows 1 to 199 and columns 1 to 319, so row 0 and column 0 show just
// the AND of the two fills, 0x3C & 0x0F = 0x0C. Repeating it over several frames changes nothing.
// Offset 0 is outside the AND and keeps its 0x55.
TEST_F(TileZoomScene, RowZeroAndColumnZeroKeepTheOldAnd) {
  std::fill(backBuffer, backBuffer + 65536, 0x3C);
  std::fill(scratchBuffer, scratchBuffer + 65536, 0x0F);
  backBuffer[0] = 0x55;
  run(tileZoomScene, 27, {line(1, 0, {0, 64, 64}), line(1, 0, {0, 9, 40}), line(99)});
  for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 0), x == 0 ? 0x55 : 0x0C) << x;
  for (int y = 1; y < 200; ++y) ASSERT_EQ(pixel(0, y), 0x0C) << y;
}

TEST_F(TileZoomScene, CalmBelowOrder60AndLivelyFrom60) {
  struct Case {
    u8 endOrder;
    u16 phase1, phase2;
  };
  // Levels: channel 1 = 48, 2 = 32, 3 = 40.
  for (const Case c : {Case{59, 3, 2}, Case{0, 3, 2}, Case{60, 5 + 1, 1 + 6}, Case{75, 6, 7}}) {
    // The phases carry over from run to run, so each case starts them at zero to read one frame's
    // advance. At order 60 the levels 48 and 40 give 6 and 5 after >> 3: phase1 moves by (6 >> 2)
    // + 5 = 6 and phase2 by (5 >> 2) + 6 = 7.
    phase1 = phase2 = 0;
    run(tileZoomScene, c.endOrder, {line(99, 0, {0, 48, 32, 40})});
    EXPECT_EQ(phase1, c.phase1) << int{c.endOrder};
    EXPECT_EQ(phase2, c.phase2) << int{c.endOrder};
  }
}

TEST_F(TileZoomScene, ZoomSixtyFourShowsTheTileAtItsOwnSize) {
  phase1 = 0;
  phase2 = 179;  // round(38 cos(179 / 6)) = 0
  // Guards the choice of 179: both zooms must be exactly 64, so that the two passes draw the same
  // picture and their AND leaves it unchanged.
  ASSERT_EQ(roundEven(38 * cosl(179.0L / 6)), 0);
  run(tileZoomScene, 0, {line(1)});
  // Row 100 and column 160 are written twice, the mirrored write last.
  for (int y = 1; y < 100; y += 3) {
    for (int x = 1; x < 160; x += 5) {
      ASSERT_EQ(pixel(160 + x, 100 + y), pictureBuffer[320 * (y % 64) + x % 64]) << x << "," << y;
    }
  }
}

TEST_F(TileZoomScene, MatchesThePlainTiling) {
  phase1 = 11;
  phase2 = 500;
  // Draws four quadrants outward from the centre offset 32160 (row 100, column 160). At z 32, y 16
  // reads source row 32, so a tile fills 32 screen rows. The mirrored halves read 64 - sy and 64 -
  // sx, which run from 1 to 64, so they also use row and column 64. The order of the four writes
  // decides what stays on the axes, where they overlap.
  const auto tilePass = [](int z, u8* d) {
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        const int sy = ((64 * y) / z) % 64;
        const int sx = ((64 * x) / z) % 64;
        d[32160 + 320 * y + x] = pictureBuffer[320 * sy + sx];
        d[32160 - 320 * y + x] = pictureBuffer[320 * (64 - sy) + sx];
        d[32160 - 320 * y - x] = pictureBuffer[320 * (64 - sy) + 64 - sx];
        d[32160 + 320 * y - x] = pictureBuffer[320 * sy + 64 - sx];
      }
    }
  };
  expectSameAsReference(
      tileZoomScene, 75, livelyScript(), [] {},
      [&](const lab::ScriptLine& l) {
        const int a = l.levels[1] >> 3;
        const int b = l.levels[3] >> 3;
        // The phases advance before the passes use them, and the cast wraps them at 65536.
        phase1 = static_cast<u16>(phase1 + (a >> 2) + b);
        phase2 = static_cast<u16>(phase2 + (b >> 2) + a);
        // The zoom stays between 64 - 38 = 26 and 64 + 38 = 102, so tilePass never divides by
        // zero.
        tilePass(roundEven(38 * sinl(static_cast<long double>(phase1) / 6)) + 64, backBuffer);
        tilePass(roundEven(38 * cosl(static_cast<long double>(phase2) / 6)) + 64, scratchBuffer);
        // Stops at 1, which leaves offset 0 out of the AND; the last visible pixel is offset
        // 63999.
        for (int i = 64000; i >= 1; --i) backBuffer[i] &= scratchBuffer[i];
        copyBuffer(backBuffer, screen);
      });
}

}  // namespace
