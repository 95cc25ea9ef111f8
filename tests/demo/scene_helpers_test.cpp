// What the scenes share: wave-table look-ups, the tables the preparations
// build, the keyboard's Esc and the end test after every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/bar_scene.h"
#include "state/show_state.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::lines;

using SceneHelpers = scenetest::SceneTest;

TEST_F(SceneHelpers, WaveTablesReadOnIntoTheNextTable) {
  waveTable2[0] = 11;
  waveTable3[5] = -7;
  // Each table has 1001 entries and the next one follows directly, so index 1001 is entry 0 of the
  // next table and 1006 its entry 5.
  EXPECT_EQ(waveTable1[1001], 11);
  EXPECT_EQ(waveTable2[1006], -7);
  EXPECT_EQ(waveAt(0, 1001), 11);
  EXPECT_EQ(waveAt(1, 1006), -7);
  EXPECT_EQ(waveAt(2, 1001), waveTables[0]);  // past the last table: back to the first
}

TEST_F(SceneHelpers, DistanceTableHoldsTwiceTheRoundedDistance) {
  buildDistanceTable();
  EXPECT_EQ(distanceAt(0, 0), 0);
  EXPECT_EQ(distanceAt(3, 4), 10);
  // The doubling comes after the rounding: 2 * 1.414 rounded once would give 3.
  EXPECT_EQ(distanceAt(1, 1), 2);                   // 1.414 rounds to 1
  EXPECT_EQ(distanceAt(160, 100), 378);             // 188.68 rounds to 189
  // Only the low byte of the word is read here, which is enough for 10; an entry such as 378 needs
  // both bytes.
  EXPECT_EQ(scratchBuffer[2 * (4 * 161 + 3)], 10);  // little-endian words at 2 (j * 161 + i)
}

TEST_F(SceneHelpers, SpotAndConeTablesAroundTheCentre) {
  buildSpotTable();
  // The values fall by 4 for each unit of distance from the centre at (128, 128): 60 - 4 * 14 = 4,
  // and at 15 they reach 0.
  EXPECT_EQ(pictureBuffer[128 * 256 + 128], 60);
  EXPECT_EQ(pictureBuffer[128 * 256 + 129], 56);
  EXPECT_EQ(pictureBuffer[128 * 256 + 142], 4);  // distance 14
  EXPECT_EQ(pictureBuffer[128 * 256 + 143], 0);  // distance 15 and beyond
  EXPECT_EQ(pictureBuffer[0], 0);
  // Both builders write to the picture buffer, so the spot checks have to come first. The cone
  // falls by 1 per unit: 255 - 181.02 rounds to 74, the smallest value because no entry is farther
  // out than this corner.
  buildConeTable();
  EXPECT_EQ(pictureBuffer[128 * 256 + 128], 255);
  EXPECT_EQ(pictureBuffer[0], 74);  // the corner, distance 181.02
  EXPECT_EQ(*std::min_element(pictureBuffer, pictureBuffer + 65536), 74);
}

TEST_F(SceneHelpers, EscapeDownReadsTheKeyboardPort) {
  struct Case {
    std::uint8_t code;
    bool down;
  };
  // 0x81 is the Esc code with bit 7 set, which reports the key's release.
  for (const Case c : {Case{0x01, true}, Case{0x81, false}, Case{0x1C, false}, Case{0, false}}) {
    machine_.machine().keyboard().keyEvent(c.code);
    EXPECT_EQ(escapeDown(), c.down) << int{c.code};
  }
}

TEST_F(SceneHelpers, EndTestComesAfterTheFrame) {
  struct Case {
    const char* what;
    std::uint8_t endOrder;
    std::vector<lab::ScriptLine> script;
    std::size_t frames;
  };
  // The test follows the drawing, so the frame that meets the stopping condition still counts.
  // With N = 3 the line of order 4 is drawn as the fourth frame and the line after it is never
  // used; three lines that run out give a fourth frame, the one that sees Esc.
  const Case cases[] = {
      {"N = 0 draws exactly one frame", 0, lines(5, line(1)), 1},
      {"an order already passed draws one frame", 3, lines(5, line(9)), 1},
      {"runs until the order passes N", 3, {line(2), line(3), line(3), line(4), line(0)}, 4},
      {"Esc ends after the current frame", 40, {line(0), line(0, 0, {}, true), line(0)}, 2},
      {"when the lines run out Esc is down", 40, lines(3, line(0)), 4},
  };
  for (const Case& c : cases) {
    const auto frames = run(barScene, c.endOrder, c.script);
    EXPECT_EQ(frames.size(), c.frames) << c.what;
  }
}

}  // namespace
