// The cone scenes: the threshold and the band, each frame against a plain
// per-pixel reading.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/extended_math.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/cone_scenes.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::livelyScript;

using u16 = std::uint16_t;
using u8 = std::uint8_t;

class ConeScenes : public scenetest::SceneTest {
 protected:
  ConeScenes() {
    greyRamp255();
    // Entries of at most 199 bound the threshold scene's index: two look-ups, y and x add up to no
    // more than 199 + 199 + 199 + 319 = 916.
    for (int k = 0; k < 256; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  }
};

TEST_F(ConeScenes, ThresholdIsAbove128AndReadsOnlyTheFirstRows) {
  struct Case {
    u8 firstBytes;  // bytes 0..916 of the table
    u8 screenShows;
  };
  for (const Case c : {Case{128, 0}, Case{129, 255}, Case{0, 0}, Case{255, 255}}) {
    // The rest of the table gets the opposite of the expected colour, so a read beyond byte 916
    // would show as a wrong pixel. The pair 128 and 129 pins the comparison as strictly above 128.
    std::fill(pictureBuffer, pictureBuffer + 65536, static_cast<u8>(255 - c.screenShows));
    std::fill(pictureBuffer, pictureBuffer + 917, c.firstBytes);
    run(coneThresholdScene, 0, {line(1, 0, {0, 0, 0, 0, 0, 0, 64})});
    EXPECT_TRUE(std::all_of(screen, screen + 64000, [&](u8 b) { return b == c.screenShows; }))
        << int{c.firstBytes};
  }
}

TEST_F(ConeScenes, BandStandsStillWithChannelsOneAndThreeSilent) {
  // Channels 0, 2 and 6 are loud in turn while 1 and 3 stay at 0, so the equal frames show that
  // the loud ones do not move the band.
  const auto frames =
      run(coneBandScene, 9, {line(1, 0, {0, 0, 64}), line(1, 0, {64, 0, 0, 0, 0, 0, 64}), line(9)});
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[1], frames[2]);
  EXPECT_EQ(pictureBuffer[0], 74);  // it built the cone table itself
}

// The phase moves before the drawing, by the squared level over 256: from 77, the levels 30, 64, 0
// and 17 of livelyScript lead to 80, 96, 96 and 97. It writes the real screen and phase1, because
// expectSameAsReference compares both with what the scene left.
void coneThresholdFrame(const lab::ScriptLine& l) {
  const int level = l.levels[6];
  phase1 = static_cast<u16>(phase1 + ((level * level) >> 8));
  for (int y = 0; y < 200; ++y) {
    const int t = waveTable1[static_cast<u8>(phase1 + y)];
    for (int x = 0; x < 320; ++x) {
      const auto v = static_cast<u16>(
          waveTable1[static_cast<u8>(t + x)] + y +
          waveTable1[static_cast<u8>(waveTable1[static_cast<u8>(phase1 + x)] + y + phase1)] + x);
      screen[y * 320 + x] = pictureBuffer[v] > 128 ? 255 : 0;
    }
  }
}

TEST_F(ConeScenes, ThresholdMatchesThePlainReading) {
  // Built before the comparison saves its starting state, so scene and reference both find the
  // table and the entry step can be empty.
  buildConeTable();
  phase1 = 77;
  expectSameAsReference(
      coneThresholdScene, 40, livelyScript(), [] {}, coneThresholdFrame);
}

TEST_F(ConeScenes, BandMatchesThePlainReadingWithItsWrappingRows) {
  // A busy table: the band scene rebuilds the cone table on entry anyway.
  busyPicture();
  phase1 = 200;
  phase2 = 9;
  // Lives outside the lambdas because it must carry over from one reference frame to the next.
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
        // Squaring and dropping 9 bits means that levels up to 22 do not move a phase (484 >> 9 =
        // 0), while 40 moves it by 3 and 64 by 8.
        const int a = (l.levels[1] * l.levels[1]) >> 9;
        phase2 = static_cast<u16>(phase2 + a);
        const int b = (l.levels[3] * l.levels[3]) >> 9;
        phase1 = static_cast<u16>(phase1 + b);
        ph = static_cast<u16>(ph + b);
        // The limits swing together but not equally: lo covers 35..235 and hi 115..255, so both
        // fit a byte and the band is 20 to 80 values wide. In the first frame ph = 283, which
        // gives lo = 206 and hi = 235.
        const auto lo =
            static_cast<u8>(roundEven(100 * sinl(static_cast<long double>(ph) / 40)) + 135);
        const auto hi =
            static_cast<u8>(roundEven(70 * sinl(static_cast<long double>(ph) / 40)) + 185);
        for (int y = 0; y < 200; ++y) {
          const int t = waveTable1[static_cast<u8>(phase1 + y)];
          for (int x = 0; x < 320; ++x) {
            // The row is cut to 8 bits before it is multiplied, but the column part is not: up to
            // 199 + 319 = 518, it can carry into later rows, and past row 255 the 16-bit cast
            // brings it back to the start of the table.
            const auto v = static_cast<u16>(
                256 * static_cast<u8>(waveTable1[static_cast<u8>(t + x)] + y) +
                waveTable1[static_cast<u8>(waveTable1[static_cast<u8>(phase1 + x)] + y + phase2)] +
                x);
            const u8 value = pictureBuffer[v];
            // Both limits belong to the band.
            screen[y * 320 + x] = lo <= value && value <= hi ? 255 : 0;
          }
        }
      });
}

}  // namespace
