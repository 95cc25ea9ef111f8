// The scene routines of steps 1 to 9: their edge cases, and each against a
// plain per-pixel reading of its description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "demo/scenes/ripple_scene.h"
#include "demo/scenes/stripe_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/wire_scene.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::lines;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// A few frames of changing music, the last one holding Esc.
std::vector<lab::ScriptLine> livelyScript() {
  // The order stays 0, so no end order is passed and only the Esc on the last line stops a scene.
  // Rows 51 and 52 straddle the ripple square's change of side, and the silent third line checks
  // that level-driven phases can stand still between moving frames.
  return {line(0, 10, {64, 20, 50, 40, 0, 0, 30, 64, 0, 0, 50}),
          line(0, 51, {10, 64, 64, 64, 0, 0, 64, 2, 0, 0, 64}),
          line(0, 52, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
          line(0, 60, {33, 47, 64, 9, 0, 0, 17, 40, 0, 0, 23}, true)};
}

void sineTables256(int amplitude) {
  for (int k = 0; k < 256; ++k) {
    waveTable1[k] = sine256(amplitude, k);
    waveTable2[k] = cosine256(amplitude, k);
  }
}

// --- mirror warp ---

class MirrorWarp : public scenetest::SceneTest {
 protected:
  MirrorWarp() {
    sineTables256(40);
    busyPicture();
  }
};

// At the centre d and y - 100 are both 0, so the angle drops out: u = 100 gives column (100 >> 6)
// + 32 = 33, and v = 0 gives row 100, hence 100 * 320 + 33 = 32033. Column 0 has no mirror
// partner, so k stops at 159.
TEST_F(MirrorWarp, CentreAlwaysShowsOffset32033AndColumnsMirror) {
  pictureBuffer[32033] = 201;
  for (const u16 start : {u16{0}, u16{37}, u16{200}, u16{65535}}) {
    phase1 = start;
    run(mirrorWarpScene, 0, {line(1)});
    EXPECT_EQ(pixel(160, 100), 201) << start;
    for (int y = 0; y < 200; y += 7) {
      for (int k = 1; k < 160; ++k) ASSERT_EQ(pixel(160 - k, y), pixel(160 + k, y));
    }
  }
}

// With sine 0 and cosine 40, v is -4000, which as 16 bits is 61536, and 61536 >> 6 = 961. Then
// (961 + 100) * 320 + 33 = 339553, which leaves 11873 modulo 65536.
TEST_F(MirrorWarp, AtAngleZeroTheTopCentreWrapsTo11873) {
  pictureBuffer[11873] = 202;
  phase1 = 0;
  run(mirrorWarpScene, 0, {line(1)});
  EXPECT_EQ(waveTable1[0], 0);
  EXPECT_EQ(waveTable2[0], 40);
  EXPECT_EQ(pixel(160, 0), 202);
}

TEST_F(MirrorWarp, SilenceFreezesTheLensAndLevelsTurnIt) {
  phase1 = 5;
  const auto frames = run(mirrorWarpScene, 9, {line(2), line(2), line(2, 0, {}, true)});
  EXPECT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], frames[2]);
  EXPECT_EQ(phase1, 5);
  // Each frame divides its own level sum by 32 and drops the remainder: 191 gives 5 and 31 gives
  // 0. Adding the levels up across frames first would give 222 / 32 = 6 instead.
  run(mirrorWarpScene, 9, {line(2, 0, {64, 64, 63}), line(2, 0, {31, 0, 0}, true)});
  EXPECT_EQ(phase1, 5 + 191 / 32);
  EXPECT_TRUE(std::all_of(backBuffer, backBuffer + 64000, [](u8 b) { return b == 0; }));
}

TEST_F(MirrorWarp, MatchesThePlainRemap) {
  phase1 = 1000;
  expectSameAsReference(
      mirrorWarpScene, 40, livelyScript(), [] {},
      [](const lab::ScriptLine& l) {
        phase1 = static_cast<u16>(phase1 + (l.levels[0] + l.levels[2] + l.levels[1]) / 32);
        const int a = phase1 % 256;
        // The signed table values are taken as 16-bit patterns, so negative products wrap and the
        // later >> 6 shifts in zeros. Signed arithmetic here would select other source pixels.
        const auto s = static_cast<u16>(waveTable1[a]);
        const auto k = static_cast<u16>(waveTable2[a]);
        for (int y = 0; y < 200; ++y) {
          for (int x = 0; x < 320; ++x) {
            const auto rowA = static_cast<u16>((y - 100) * s);
            const auto rowB = static_cast<u16>((y - 100) * k);
            const int d = std::abs(160 - x);
            const auto u = static_cast<u16>(rowA - d * s + 100);
            const auto v = static_cast<u16>(d * k + rowB);
            auto src = static_cast<u16>(((v >> 6) + 100) * 320 + (u >> 6) + 32);
            // An offset beyond the 64000-byte picture shows the picture's first pixel; it is not
            // clamped to the nearest edge.
            if (src > 63999) src = 0;
            backBuffer[y * 320 + x] = pictureBuffer[src];
          }
        }
        copyBuffer(backBuffer, screen);
        // The back buffer must end up cleared, because expectSameAsReference compares the state
        // left behind as well as the frames.
        clearBuffer(backBuffer);
      });
}

// --- ripple ---

class Ripple : public scenetest::SceneTest {
 protected:
  Ripple() {
    busyPicture();
    buildDistanceTable();
  }
};

// With silent levels the amplitude comes from phase 47 alone, and the phase then steps once to 48.
// Amplitude 0 makes all 200 offsets 0, so each pixel reads its own place.
TEST_F(Ripple, AmplitudeZeroShowsThePictureUndistorted) {
  phase1 = 47;  // round(5 sin(4.7)) + 5 = 0
  run(rippleScene, 0, {line(1)});
  EXPECT_EQ(phase1, 48);
  EXPECT_TRUE(
      std::all_of(rippleOffsets, rippleOffsets + 200, [](std::int16_t o) { return o == 0; }));
  EXPECT_TRUE(std::equal(screen, screen + 64000, pictureBuffer));
}

TEST_F(Ripple, TheSquareTakesChannelSevensLevelAndMovesAtRow52) {
  struct Case {
    int row;
    int level;
    int left;  // -1: no square
  };
  // Level 1 draws nothing and level 2 is the first that does. Starting from phase 47 keeps the
  // picture undistorted, so pixels outside a lit square can be compared directly with
  // pictureBuffer.
  for (const Case c : {Case{0, 1, -1}, Case{0, 0, -1}, Case{51, 2, 40}, Case{52, 64, 240}}) {
    phase1 = 47;
    run(rippleScene, 0, {line(1, c.row, {0, 0, 0, 0, 0, 0, 0, c.level})});
    for (const int left : {40, 240}) {
      const bool lit = left == c.left;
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

TEST_F(Ripple, MatchesThePlainRemap) {
  phase1 = 3;
  expectSameAsReference(
      rippleScene, 40, livelyScript(), [] {},
      [](const lab::ScriptLine& l) {
        phase1 = static_cast<u16>(phase1 + (l.levels[2] + l.levels[1] + l.levels[0]) / 32);
        // The amplitude runs from 0 to 10 and must be taken before the phase steps by one. In the
        // first frame the phase goes from 3 to 7, round(5 sin 0.7) + 5 = 8, and only then does the
        // phase become 8 for the offsets.
        const int amp = roundEven(5 * sinl(static_cast<long double>(phase1) / 10)) + 5;
        phase1 = static_cast<u16>(phase1 + 1);
        for (int i = 0; i < 200; ++i) {
          const auto w = static_cast<u16>((phase1 + i) * 15);
          const int t = truncToZero(30 * sinl(w * pi / 180));
          rippleOffsets[i] =
              static_cast<std::int16_t>(truncToZero(static_cast<long double>(t) * amp / 20));
        }
        int at = 0;
        for (int y = -100; y < 100; ++y) {
          for (int x = -160; x < 160; ++x) {
            // The farthest corner rounds to distance 189, so the index stays inside the 200
            // offsets filled above.
            const int o = rippleOffsets[roundEven(sqrtl(static_cast<long double>(x * x + y * y)))];
            // A row above the top turns into a large unsigned number and is clamped to the bottom:
            // y = -100 with o = -5 gives 65531, so row 199 is shown. The column is not clamped, so
            // a sideways shift can run into the neighbouring row.
            auto r = static_cast<u16>(y + 100 + o);
            if (r >= 199) r = 199;
            backBuffer[at++] = pictureBuffer[static_cast<u16>(160 + x + o + 320 * r)];
          }
        }
        if (l.levels[7] > 1) {
          const int x0 = l.row < 52 ? 40 : 240;
          for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 40; ++j) backBuffer[(80 + i) * 320 + x0 + j] = l.levels[7];
          }
        }
        copyBuffer(backBuffer, screen);
      });
}

// --- wire scenes ---

class Wire : public scenetest::SceneTest {
 protected:
  Wire() {
    // Fixed generator words make the wire's random jitter and jumps repeatable from test to test.
    randomLow = 0x1234;
    randomHigh = 0x5678;
  }
  // Every lit pixel of the screen, as (x, y).
  std::set<std::pair<int, int>> lit(u8 colour) const {
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (pixel(x, y) == colour) pixels.insert({x, y});
      }
    }
    return pixels;
  }
};

// The result is the seed scaled down, seed * 7 / 2^32, not a remainder: 4160191484 gives 6, while
// its remainder modulo 7 is 1. The seed is stepped before it is used, and the step wraps at 32
// bits.
TEST_F(Wire, LcgRandomIsTheLinearCongruentialStep) {
  lcgSeed = 0;
  EXPECT_EQ(lcgRandom(7), 0);  // seed 1
  EXPECT_EQ(lcgSeed, 1u);
  lcgSeed = 0xFFFFFFFFu;
  EXPECT_EQ(lcgRandom(7), 6);  // seed 4160191484
  EXPECT_EQ(lcgSeed, 4160191484u);
}

TEST_F(Wire, PointsClampedToTheMarginKeepTheJitterOnScreen) {
  struct Case {
    std::int16_t value;
    int lowX, lowY;  // the 7 x 7 corner the wire is pressed into
  };
  for (const Case c : {Case{32, 313, 193}, Case{-32, 0, 0}}) {
    // One value in all three tables sends the whole wire to a single clamped point, so only the
    // jitter spreads the lit pixels.
    std::fill(waveTables, waveTables + 3003, c.value);
    clearBuffer(backBuffer);
    run(wireScene, 0, {line(1)});
    const auto pixels = lit(15);
    ASSERT_FALSE(pixels.empty());
    for (const auto& [x, y] : pixels) {
      EXPECT_TRUE(x >= c.lowX && x < c.lowX + 7 && y >= c.lowY && y < c.lowY + 7) << x << "," << y;
    }
  }
}

TEST_F(Wire, ALoudChannelOneJumpsToANewPhaseEveryFrame) {
  for (int frame = 0; frame < 5; ++frame) {
    phase1 = 100;
    // The two draws are rehearsed here and the generator words put back, so the scene draws the
    // same numbers. The order counts: first the chance, whose limit of 1 can only yield 0 and so
    // forces the jump, then the new phase below 700.
    const u16 low = randomLow;
    const u16 high = randomHigh;
    nextRandom(1);
    const u16 expected = nextRandom(700);
    randomLow = low;
    randomHigh = high;
    run(wireScene, 0, {line(1, 0, {0, 64})});
    EXPECT_EQ(phase1, expected);
  }
  // 64 - level is the limit: level 63 draws with limit 1 as well, silence with 64.
  phase1 = 700;
  phase2 = 701;
  run(wireScene, 0, {line(1)});
  EXPECT_LE(phase1, 700);
  EXPECT_EQ(phase2, 0);
}

TEST_F(Wire, TheFirstFrameDrawsOverTheBackBufferLaterOnesOnACleanOne) {
  // Flat tables hold the wire at the centre, away from pixel (5, 0), so whatever shows there comes
  // from the back buffer.
  std::fill(waveTables, waveTables + 3003, 0);
  backBuffer[5] = 99;
  run(wireScene, 0, {line(1)});
  EXPECT_EQ(pixel(5, 0), 99);
  run(wireScene, 9, {line(1), line(1)});
  EXPECT_EQ(pixel(5, 0), 0);
}

TEST_F(Wire, EdgeWireSetsItsGreysAndGrowsBarsWithChannelZero) {
  std::fill(waveTables, waveTables + 3003, 0);  // the wire stays at the centre
  struct Case {
    int level;
    int width;  // w + 1 columns at each edge
  };
  // The cases fit w = level * level / 32 rounded down: 25 / 32 = 0, 36 / 32 = 1 and 4096 / 32 =
  // 128. Even the widest bars leave the centre columns to the wire.
  for (const Case c : {Case{0, 1}, Case{5, 1}, Case{6, 2}, Case{64, 129}}) {
    run(edgeWireScene, 0, {line(1, 0, {c.level})});
    EXPECT_EQ(dac()[3 * 15], 63);
    EXPECT_EQ(dac()[3 * 14], 32);
    for (const int y : {0, 99, 199}) {
      EXPECT_EQ(pixel(c.width - 1, y), 14) << c.level;
      EXPECT_EQ(pixel(320 - c.width, y), 14) << c.level;
      EXPECT_EQ(pixel(c.width, y), 0) << c.level;
      EXPECT_EQ(pixel(319 - c.width, y), 0) << c.level;
    }
  }
}

// --- tile zoom ---

class TileZoom : public scenetest::SceneTest {
 protected:
  TileZoom() { busyPicture(); }
};

TEST_F(TileZoom, RowZeroAndColumnZeroKeepTheOldAnd) {
  // The tile passes reach only rows 1 to 199 and columns 1 to 319, so the edges keep 0x3C & 0x0F =
  // 0x0C, which further ANDs with 0x0F leave unchanged. Byte 0 keeps 0x55 because the AND stops at
  // offset 1.
  std::fill(backBuffer, backBuffer + 65536, 0x3C);
  std::fill(scratchBuffer, scratchBuffer + 65536, 0x0F);
  backBuffer[0] = 0x55;
  run(tileZoomScene, 27, {line(1, 0, {0, 64, 64}), line(1, 0, {0, 9, 40}), line(99)});
  for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 0), x == 0 ? 0x55 : 0x0C) << x;
  for (int y = 1; y < 200; ++y) ASSERT_EQ(pixel(0, y), 0x0C) << y;
}

TEST_F(TileZoom, CalmBelowOrder60AndLivelyFrom60) {
  struct Case {
    u8 endOrder;
    u16 phase1, phase2;
  };
  // Levels: channel 1 = 48, 2 = 32, 3 = 40.
  for (const Case c : {Case{59, 3, 2}, Case{0, 3, 2}, Case{60, 5 + 1, 1 + 6}, Case{75, 6, 7}}) {
    phase1 = phase2 = 0;
    run(tileZoomScene, c.endOrder, {line(99, 0, {0, 48, 32, 40})});
    EXPECT_EQ(phase1, c.phase1) << int{c.endOrder};
    EXPECT_EQ(phase2, c.phase2) << int{c.endOrder};
  }
}

TEST_F(TileZoom, ZoomSixtyFourShowsTheTileAtItsOwnSize) {
  // Both passes get zoom 64 and draw the same image, so the AND between them changes nothing.
  phase1 = 0;
  phase2 = 179;  // round(38 cos(179 / 6)) = 0
  ASSERT_EQ(roundEven(38 * cosl(179.0L / 6)), 0);
  run(tileZoomScene, 0, {line(1)});
  // Row 100 and column 160 are written twice, the mirrored write last.
  for (int y = 1; y < 100; y += 3) {
    for (int x = 1; x < 160; x += 5) {
      ASSERT_EQ(pixel(160 + x, 100 + y), pictureBuffer[320 * (y % 64) + x % 64]) << x << "," << y;
    }
  }
}

TEST_F(TileZoom, MatchesThePlainTiling) {
  phase1 = 11;
  phase2 = 500;
  const auto tilePass = [](int z, u8* d) {
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 160; ++x) {
        const int sy = ((64 * y) / z) % 64;
        const int sx = ((64 * x) / z) % 64;
        // Offset 32160 is the centre (160, 100). The four writes must keep this order because they
        // overlap at x = 0 and y = 0: the right half of row 100 ends up with tile row 64, the left
        // half with tile row 0. Mirrored reads use indices 1 to 64, so the tile needs a 65th row
        // and column.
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
        // Each phase takes one channel in full and a quarter of the other. The first line gives a
        // = 2 and b = 5, so phase1 goes from 11 to 16 and phase2 from 500 to 503.
        phase1 = static_cast<u16>(phase1 + (a >> 2) + b);
        phase2 = static_cast<u16>(phase2 + (b >> 2) + a);
        tilePass(roundEven(38 * sinl(static_cast<long double>(phase1) / 6)) + 64, backBuffer);
        tilePass(roundEven(38 * cosl(static_cast<long double>(phase2) / 6)) + 64, scratchBuffer);
        // The range is deliberately 64000 down to 1: byte 0 is left alone and the byte just past
        // the picture is included.
        for (int i = 64000; i >= 1; --i) backBuffer[i] &= scratchBuffer[i];
        copyBuffer(backBuffer, screen);
      });
}

// --- cone threshold scenes ---

class Cone : public scenetest::SceneTest {
 protected:
  Cone() {
    greyRamp255();
    // The entries run from 1 to 199, so sums of table values never go negative.
    for (int k = 0; k < 256; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  }
};

TEST_F(Cone, ThresholdIsAbove128AndReadsOnlyTheFirstRows) {
  struct Case {
    u8 firstBytes;  // bytes 0..916 of the table
    u8 screenShows;
  };
  for (const Case c : {Case{128, 0}, Case{129, 255}, Case{0, 0}, Case{255, 255}}) {
    std::fill(pictureBuffer, pictureBuffer + 65536, static_cast<u8>(255 - c.screenShows));
    // The largest offset is three table values plus the last column, 3 * 199 + 319 = 916. The rest
    // of the table holds the opposite extreme, so a read beyond the first 917 bytes would show as
    // a wrong pixel.
    std::fill(pictureBuffer, pictureBuffer + 917, c.firstBytes);
    run(coneThresholdScene, 0, {line(1, 0, {0, 0, 0, 0, 0, 0, 64})});
    EXPECT_TRUE(std::all_of(screen, screen + 64000, [&](u8 b) { return b == c.screenShows; }))
        << int{c.firstBytes};
  }
}

TEST_F(Cone, BandStandsStillWithChannelsOneAndThreeSilent) {
  // Channels 0, 2 and 6 are loud here to show that they do not move the band.
  const auto frames =
      run(coneBandScene, 9, {line(1, 0, {0, 0, 64}), line(1, 0, {64, 0, 0, 0, 0, 0, 64}), line(9)});
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[1], frames[2]);
  EXPECT_EQ(pictureBuffer[0], 74);  // it built the cone table itself
}

void coneThresholdFrame(const lab::ScriptLine& l) {
  const int level = l.levels[6];
  // The squared level makes quiet music count for little: levels below 16 add nothing, 16 adds 1
  // and 64 adds 16.
  phase1 = static_cast<u16>(phase1 + ((level * level) >> 8));
  for (int y = 0; y < 200; ++y) {
    // Table indices are cut to a byte, so the 256-entry wave repeats without a seam however large
    // the phase grows.
    const int t = waveTable1[static_cast<u8>(phase1 + y)];
    for (int x = 0; x < 320; ++x) {
      const auto v = static_cast<u16>(
          waveTable1[static_cast<u8>(t + x)] + y +
          waveTable1[static_cast<u8>(waveTable1[static_cast<u8>(phase1 + x)] + y + phase1)] + x);
      screen[y * 320 + x] = pictureBuffer[v] > 128 ? 255 : 0;
    }
  }
}

TEST_F(Cone, ThresholdMatchesThePlainReading) {
  buildConeTable();
  phase1 = 77;
  expectSameAsReference(
      coneThresholdScene, 40, livelyScript(), [] {}, coneThresholdFrame);
}

TEST_F(Cone, BandMatchesThePlainReadingWithItsWrappingRows) {
  // A busy table: the band scene rebuilds the cone table on entry anyway.
  busyPicture();
  phase1 = 200;
  phase2 = 9;
  // This stands for a phase that starts again at 280 on each entry, unlike phase1 and phase2,
  // which carry over from whatever ran before.
  u16 ph = 0;
  // 256 * 255 + 199 + 319 wraps to 262.
  EXPECT_EQ(static_cast<u16>(256 * 255 + 199 + 319), 262);
  expectSameAsReference(
      coneBandScene, 70, livelyScript(),
      [&] {
        buildConeTable();
        ph = 280;
      },
      [&](const lab::ScriptLine& l) {
        const int a = (l.levels[1] * l.levels[1]) >> 9;
        phase2 = static_cast<u16>(phase2 + a);
        const int b = (l.levels[3] * l.levels[3]) >> 9;
        phase1 = static_cast<u16>(phase1 + b);
        ph = static_cast<u16>(ph + b);
        // Both limits fit a byte: lo spans 35 to 235 and hi 115 to 255, with hi at least 20 above
        // lo. In the first frame ph is 283, which gives a band from 206 to 235.
        const auto lo =
            static_cast<u8>(roundEven(100 * sinl(static_cast<long double>(ph) / 40)) + 135);
        const auto hi =
            static_cast<u8>(roundEven(70 * sinl(static_cast<long double>(ph) / 40)) + 185);
        for (int y = 0; y < 200; ++y) {
          const int t = waveTable1[static_cast<u8>(phase1 + y)];
          for (int x = 0; x < 320; ++x) {
            const auto v = static_cast<u16>(
                256 * static_cast<u8>(waveTable1[static_cast<u8>(t + x)] + y) +
                waveTable1[static_cast<u8>(waveTable1[static_cast<u8>(phase1 + x)] + y + phase2)] +
                x);
            const u8 value = pictureBuffer[v];
            screen[y * 320 + x] = lo <= value && value <= hi ? 255 : 0;
          }
        }
      });
}

// --- stripes ---

class Stripe : public scenetest::SceneTest {};

TEST_F(Stripe, EvenColoursBlackOddWhiteAndColoursZeroAndOneUntouched) {
  setColor(0, 1, 2, 3);
  setColor(1, 4, 5, 6);
  run(stripeScene, 0, {line(1)});
  EXPECT_EQ(dac()[0], 1);
  EXPECT_EQ(dac()[3], 4);
  for (int i = 2; i <= 63; ++i) EXPECT_EQ(dac()[3 * i], i % 2 == 1 ? 63 : 0) << i;
  // A sine of amplitude 8 raised by 9 peaks at 17 a quarter of the way round and bottoms out at 1
  // at three quarters.
  EXPECT_EQ(waveTable1[64], 17);
  EXPECT_EQ(waveTable1[192], 1);
  EXPECT_EQ(pictureBuffer[0], 45);  // the corner: 181 / 4
  EXPECT_TRUE(std::all_of(screen, screen + 64000, [](u8 b) { return b >= 39 / 4 && b <= 45; }));
}

TEST_F(Stripe, ChannelSixSilentStandsStill) {
  // The second line changes the row and the levels of channels 0 and 1, none of which may move the
  // stripes.
  const auto frames = run(stripeScene, 9, {line(1), line(1, 5, {64, 64}), line(9)});
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[1], frames[2]);
}

TEST_F(Stripe, MatchesThePlainReading) {
  phase1 = 12345;
  expectSameAsReference(
      stripeScene, 40, livelyScript(),
      [] {
        for (int i = 1; i <= 31; ++i) {
          setColor(static_cast<u8>(2 * i + 1), 63, 63, 63);
          setColor(static_cast<u8>(2 * i), 0, 0, 0);
        }
        for (int k = 0; k < 256; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(8, k) + 9);
        for (int r = 0; r < 256; ++r) {
          for (int c = 0; c < 256; ++c) {
            const long double d =
                sqrtl(static_cast<long double>((r - 128) * (r - 128) + (c - 128) * (c - 128)));
            // The distance is rounded first and divided after, dropping the remainder: the
            // corner's 181.02 becomes 181, then 45.
            pictureBuffer[r * 256 + c] = static_cast<u8>(roundEven(d) / 4);
          }
        }
      },
      [](const lab::ScriptLine& l) {
        const int level = l.levels[6];
        phase1 = static_cast<u16>(phase1 + ((level * level) >> 8));
        const std::int16_t* w = waveTable1;
        const u8* t = pictureBuffer;
        for (int y = 0; y < 200; ++y) {
          for (int x = 0; x < 320; ++x) {
            const u8 b = static_cast<u8>(w[static_cast<u8>(phase1 + 50 + y + x)]);
            const int col = w[static_cast<u8>(x + 20 + w[b])];
            const auto f =
                static_cast<u16>(w[static_cast<u8>(phase1)] +
                                 w[static_cast<u8>(w[static_cast<u8>(phase1 + 150)] + 10 + y +
                                                   w[static_cast<u8>(phase1 + y + x)])]);
            // The table is read twice. f is a sum of two values from 1 to 17, so t[f] lies in the
            // top row and is 39 to 45; the second offset then runs from 39 * 320 + 1 = 12481 to 45
            // * 320 + 17 = 14417. The stride is 320 although the table was built 256 wide.
            backBuffer[y * 320 + x] = t[static_cast<u16>(t[f] * 320 + col)];
          }
        }
        copyBuffer(backBuffer, screen);
      });
}

}  // namespace
