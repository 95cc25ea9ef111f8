// The scenes written into the sequence for steps 3, 4, 5 and 9.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/bar_scene.h"
#include "demo/scenes/blob_scene.h"
#include "demo/scenes/interference_scene.h"
#include "demo/scenes/strip_scene.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::lines;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

// --- blobs ---

class Blob : public scenetest::SceneTest {};

TEST_F(Blob, SpotZeroStartsAt205And150) {
  // A spot table with a single 1 at its centre marks each spot's centre.
  std::fill(pictureBuffer, pictureBuffer + 65536, 0);
  // The table is 256 by 256, so this is row 128, column 128.
  pictureBuffer[128 * 256 + 128] = 1;
  phase1 = 0;
  // Order 1 is past the end order 0, so exactly one frame is drawn.
  run(blobScene, 0, {line(1)});
  // At least 1, since another spot's centre may fall on the same pixel.
  EXPECT_GE(pixel(205 + 15, 150 + 15), 1);
  int total = 0;
  for (int i = 0; i < 64000; ++i) total += screen[i];
  // Each spot adds its single 1 once, so the sum counts the spots, even where centres coincide,
  // and shows that none was lost off the screen.
  EXPECT_EQ(total, 30);
  // The back buffer is left empty for the next frame.
  EXPECT_TRUE(std::all_of(backBuffer, backBuffer + 64000, [](u8 b) { return b == 0; }));
}

TEST_F(Blob, OverlapsSaturateAt63) {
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

TEST_F(Blob, PhaseMovesOnlyWhenChannelsZeroToTwoReach128) {
  buildSpotTable();
  struct Case {
    int l0, l1, l2;
    u16 step;
  };
  // The sums are 0, 127, 128 and 192: the step is taken from 128 on and does not grow with
  // loudness. The silent first line leaves the phase at 100, so the two frame hashes differ
  // exactly when the second line moves it.
  for (const Case c :
       {Case{0, 0, 0, 0}, Case{64, 63, 0, 0}, Case{64, 64, 0, 1}, Case{64, 64, 64, 1}}) {
    phase1 = 100;
    const auto frames = run(blobScene, 9, {line(1), line(1, 0, {c.l0, c.l1, c.l2}, true)});
    EXPECT_EQ(phase1, 100 + c.step);
    EXPECT_EQ(frames[0] == frames[1], c.step == 0);
  }
}

// --- picture strips ---

class Strip : public scenetest::SceneTest {
 protected:
  // The largest value is 1 + 639 / 3 = 214, which fits in a byte. A screen pixel therefore tells
  // its source column to within three, and 0 means that nothing was drawn there.
  Strip() {
    // Pixel (c, r) of the 640 x 100 picture: its column / 3, never 0.
    for (int r = 0; r < 100; ++r) {
      for (int c = 0; c < 640; ++c) pictureBuffer[r * 640 + c] = static_cast<u8>(1 + c / 3);
    }
  }
};

TEST_F(Strip, TheFirstFrameDrawsStripOneAtColumnZero) {
  // A stale value, which the scene must replace: it starts at strip 1 whatever phase1 held.
  phase1 = 7;
  run(stripScene, 0, {line(3)});
  for (int r = 0; r < 100; r += 9) {
    for (int c = 0; c < 320; ++c) ASSERT_EQ(pixel(c, r), c < 80 ? 1 + c / 3 : 0) << c;
  }
  EXPECT_EQ(phase1, 1);
}

TEST_F(Strip, EachStripIsHeldForItsSwingOfFrames) {
  struct Case {
    int order;
    std::vector<int> lasts;  // frames each of strips 1..9 stays, hold + 1
  };
  // Order 15 holds each strip five frames longer than order 0. The nine holds add up to 119 and
  // 164 frames, so 200 lines cover both cases.
  const Case cases[] = {{0, {25, 21, 17, 12, 8, 6, 7, 9, 14}},
                        {15, {30, 26, 22, 17, 13, 11, 12, 14, 19}}};
  for (const Case& c : cases) {
    std::vector<u16> strips;
    run(stripScene, 15, lines(200, line(c.order)), [&] { strips.push_back(phase1); });
    std::vector<int> lasts;
    // Measures runs of equal strip numbers. The final run is not counted, because the script's end
    // may have cut it short.
    for (std::size_t i = 0; i < strips.size();) {
      std::size_t j = i;
      while (j < strips.size() && strips[j] == strips[i]) ++j;
      if (j < strips.size()) lasts.push_back(static_cast<int>(j - i));
      i = j;
    }
    // Drops strips after the ninth; if fewer were seen, the zeros added here make the comparison
    // fail.
    lasts.resize(9);
    EXPECT_EQ(lasts, c.lasts) << c.order;
    EXPECT_EQ(strips.front(), 1);
  }
}

TEST_F(Strip, TheLastStripRunsOnIntoTheNextRow) {
  // Strip 9 (columns 520..639) goes to columns 218..337: its columns
  // 102..119 continue at the start of the next row.
  std::vector<u8> seen;
  // In order 15 strips 1 to 8 take 145 frames, so 150 lines just reach strip 9.
  run(stripScene, 15, lines(150, line(15)), [&] {
    if (phase1 == 9 && seen.empty()) seen.assign(screen, screen + 64000);
  });
  ASSERT_FALSE(seen.empty());
  // Screen column 319 shows source column 520 + 101 = 621; column 622 then lands at the start of
  // row 1.
  EXPECT_EQ(seen[0 * 320 + 218], 1 + 520 / 3);
  EXPECT_EQ(seen[0 * 320 + 319], 1 + 621 / 3);
  EXPECT_EQ(seen[1 * 320 + 0], 1 + 622 / 3);
  EXPECT_EQ(seen[1 * 320 + 17], 1 + 639 / 3);
}

TEST_F(Strip, TheSquareTakesChannelSevenAndFadesUnevenlyInOrder15) {
  // Level 64 paints colour 64; level 1 paints nothing.
  run(stripScene, 15, {line(3, 10, {0, 0, 0, 0, 0, 0, 0, 64})});
  // The square covers x 40..79 and y 130..169.
  EXPECT_EQ(pixel(40, 130), 64);
  EXPECT_EQ(pixel(79, 169), 64);
  EXPECT_EQ(pixel(80, 169), 0);
  run(stripScene, 15, {line(3, 10, {0, 0, 0, 0, 0, 0, 0, 1})});
  EXPECT_EQ(pixel(40, 130), 0);

  // In order 15 the square moves right at row 52; the old one's odd offsets stay.
  run(stripScene, 15,
      {line(15, 51, {0, 0, 0, 0, 0, 0, 0, 10}), line(15, 52, {0, 0, 0, 0, 0, 0, 0, 20}),
       line(15, 52, {}, true)});
  // 130 * 320 is even, so the odd columns are the ones that keep the old colour 10.
  for (int x = 40; x < 80; ++x) {
    EXPECT_EQ(pixel(x, 130), (130 * 320 + x) % 2 == 1 ? 10 : 0) << x;
  }
  // Offset 131 * 320 + 241 = 42161 is odd, so the 20 outlasts the silent third frame.
  EXPECT_EQ(pixel(241, 131), 20);
}

// --- bars ---

class Bar : public scenetest::SceneTest {};

TEST_F(Bar, APhaseStepPerFrameUntilOrder19AndAJumpPast900) {
  struct Case {
    int order, level1;
    u16 from, to;
  };
  // The step is 3 only when order 19 comes with a high level on channel 1, otherwise 1. A result
  // of 900 is kept, while 901 becomes 1, both from 900 + 1 and from 898 + 3.
  for (const Case c : {Case{0, 0, 5, 6}, Case{0, 64, 5, 6}, Case{19, 64, 5, 8}, Case{19, 31, 5, 6},
                       Case{0, 0, 900, 1}, Case{19, 64, 898, 1}, Case{19, 64, 897, 900}}) {
    phase1 = c.from;
    run(barScene, 40, {line(c.order, 0, {0, c.level1}, true)});
    EXPECT_EQ(phase1, c.to) << c.order << " " << c.level1 << " " << c.from;
  }
}

TEST_F(Bar, ANegativeSumShowsAsColour15) {
  struct Case {
    std::int16_t entry;  // waveTable2[t + v]; everything else 0
    u8 colour;
  };
  // The colour is (entry + 55) / 7. Entry 5 gives 60 / 7 = 8, and -55 gives 0. Entry -56 gives -1,
  // which a signed division would round to 0, so the expected 15 shows that the sign counts before
  // dividing.
  for (const Case c : {Case{-60, 15}, Case{-56, 15}, Case{-55, 0}, Case{5, 8}, Case{-49, 0}}) {
    std::fill(waveTables, waveTables + 3003, 0);
    phase1 = 99;
    // The phase steps from 99 to 100 before drawing, and channel 7's level supplies the 3.
    waveTable2[100 + 3] = c.entry;
    run(barScene, 40, {line(0, 0, {0, 0, 0, 0, 0, 0, 0, 3}, true)});
    EXPECT_TRUE(std::all_of(screen, screen + 64000, [&](u8 b) { return b == c.colour; }))
        << c.entry;
  }
}

TEST_F(Bar, LookUpsReadOnPastWaveTableOne) {
  // Both tables are parts of this one array, so an index past the end of the first reads the
  // second.
  std::fill(waveTables, waveTables + 3003, 0);
  // Bar r's first look-up is waveTable2[t + r + 25 + v], its second
  // waveTable1[t + r + v + a + 30]; at t = 900, bar 99 reads waveTable1[1029],
  // which is waveTable2[28].
  phase1 = 899;
  waveTable2[28] = 70;  // b = 70 for the bars that reach it: (70 + 55) / 7 = 17, shown 15
  run(barScene, 40, {line(0, 0, {}, true)});
  EXPECT_EQ(pixel(0, 2 * 99), 15);
  EXPECT_EQ(pixel(0, 2 * 99 + 1), 15);
  // Bar 0 reads waveTable1[930], still 0, and keeps the plain colour 7.
  EXPECT_EQ(pixel(0, 0), 55 / 7);
}

// --- interference ---

class Interference : public scenetest::SceneTest {
 protected:
  // The entries range from 1 to 199, and 256 of them suffice because the scene's indexes are cut
  // to a byte.
  Interference() {
    for (int k = 0; k < 256; ++k) {
      waveTable1[k] = waveTable2[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
    }
  }
};

TEST_F(Interference, RowZeroIsInABandAtPhaseZero) {
  // A multiple of 256, so its low byte, the part used as an index, is 0.
  phase1 = 256 * 7;
  phase2 = 3;
  run(interferenceScene, 0, {line(1)});
  // Row 0 looks up waveTable2[0] = 100, then waveTable1[100] = 163. That is above 100, so the
  // whole row gets at least 31.
  EXPECT_EQ(waveTable1[100], 163);
  for (int x = 0; x < 320; ++x) ASSERT_GE(pixel(x, 0), 31) << x;
  // Outside both bands, in one of them, and in both.
  std::set<u8> colours(screen, screen + 64000);
  EXPECT_EQ(colours, (std::set<u8>{0, 31, 62}));
}

TEST_F(Interference, MatchesThePlainReadingAndStandsStillInSilence) {
  // The first line adds 128 * 128 / 256 = 64 to phase1 and 64 * 64 / 128 = 32 to phase2. The
  // second adds 3 and 8, which takes phase2 from 65532 past 65535 to 4, so the wrap is tested too.
  phase1 = 40000;
  phase2 = 65500;
  std::vector<lab::ScriptLine> script{line(0, 0, {0, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64}),
                                      line(0, 0, {0, 0, 0, 0, 0, 0, 20, 9, 0, 0, 33}),
                                      line(0, 0, {}), line(0, 0, {}, true)};
  expectSameAsReference(
      interferenceScene, 40, script, [] {},
      [](const lab::ScriptLine& l) {
        // The phases move before the frame is drawn. The largest sum, 128, squares to 16384, which
        // fits in 16 bits.
        int s = l.levels[7] + l.levels[6];
        phase1 = static_cast<u16>(phase1 + static_cast<u16>(s * s) / 256);
        s = l.levels[10];
        phase2 = static_cast<u16>(phase2 + static_cast<u16>(s * s) / 128);
        for (int y = 0; y < 200; ++y) {
          for (int x = 0; x < 320; ++x) {
            u8 c = 0;
            if (static_cast<u16>(
                    waveTable1[static_cast<u8>(waveTable2[static_cast<u8>(phase1 + y)] + y)]) > 100)
              c = 31;
            if (static_cast<u16>(
                    waveTable2[static_cast<u8>(waveTable1[static_cast<u8>(phase2 + x)] + x)]) > 100)
              c += 31;
            backBuffer[y * 320 + x] = c;
          }
        }
        copyBuffer(backBuffer, screen);
        clearBuffer(backBuffer);
      });
  // With all levels at 0 neither phase moves, so two frames running must be identical.
  const auto frames = run(interferenceScene, 40, {line(0), line(0, 0, {}, true)});
  EXPECT_EQ(frames[0], frames[1]);
}

}  // namespace
