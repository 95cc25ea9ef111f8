// The picture flash: the view a loud note shows, and the band view.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "demo/scenes/flash_scene.h"
#include "state/show_state.h"
#include "demo/timeline.h"
#include "tests/demo/picture_fixture.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

// Colours 1, 2 and 3 mark the three 40-row bands of the 200 x 120 area in use; 200 marks
// everything outside it, so a stray read is seen by its colour.
std::uint8_t nimio(int x, int y) {
  return x >= 200 || y >= 120 ? 200 : static_cast<std::uint8_t>(y / 40 + 1);
}

class FlashScene : public SceneTest {
 protected:
  // Static, because the folder and its picture must exist before the base class is constructed
  // with them.
  static std::filesystem::path pictures() {
    const auto folder = scenetest::makeFolder("flash_pictures");
    scenetest::writePicture(folder, "NIMIO.PCX", 320, 200, nimio);
    return folder;
  }
  FlashScene() : SceneTest(pictures()) {}

  // Builds the expected screen: 0 is the whole picture, 1 its top left quarter doubled in size, 2
  // the three bands set apart.
  static std::vector<std::uint8_t> view(int which) {
    std::vector<std::uint8_t> out(64000, 0);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (which == 0) out[y * 320 + x] = nimio(x, y);
        if (which == 1) out[y * 320 + x] = nimio(x / 2, y / 2);
      }
    }
    if (which == 2) {
      // Left column and top row of each band. Each next band starts 15 columns further left and 60
      // rows lower, which leaves 20 black rows between them.
      const int places[3][2] = {{90, 10}, {75, 70}, {60, 130}};
      for (int b = 0; b < 3; ++b) {
        for (int r = 0; r < 40; ++r) {
          for (int c = 0; c < 200; ++c)
            out[(places[b][1] + r) * 320 + places[b][0] + c] = nimio(c, 40 * b + r);
        }
      }
    }
    return out;
  }
};

TEST_F(FlashScene, LoudNotesFlashTheViewThatTheGeneratorPicks) {
  struct Case {
    int level;
    std::uint16_t seed;
    int view;
  };
  // Level 54 on channel 1 is just too quiet and keeps the band view; from 55 on, seeds 0, 1 and 2
  // pick the view of the same number.
  const Case cases[] = {{54, 0, 2}, {55, 0, 0}, {64, 1, 1}, {55, 2, 2}};
  for (const Case& c : cases) {
    randomLow = c.seed;
    randomHigh = 0;
    std::vector<std::vector<std::uint8_t>> shown;
    // The second line is silent, so its frame must be back at the band view whatever the first one
    // flashed. Both screens are copied, since the next frame draws over them.
    runCode([] { runTimelineStep(20); }, {line(0, 0, {0, c.level}), line(145)},
            [&] { shown.emplace_back(screen, screen + 64000); });
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], view(c.view)) << "level " << c.level << " seed " << c.seed;
    EXPECT_EQ(shown[1], view(2)) << "level " << c.level << " seed " << c.seed;
  }
}

TEST_F(FlashScene, TheBandViewHoldsNoPixelFromBeyondColumn199OrRow119) {
  const std::vector<std::uint8_t> bands = view(2);
  runCode([] { runTimelineStep(20); }, {line(145)});
  EXPECT_TRUE(std::equal(bands.begin(), bands.end(), screen));
  // Colour 200 exists only outside the bands' source area, so a single such pixel would mean a
  // read beyond it.
  EXPECT_EQ(std::count(screen, screen + 64000, 200), 0);
  EXPECT_EQ(dac()[3 * 2 + 1], 2);     // grey ramp over 0..63
  EXPECT_EQ(dac()[3 * 200 + 1], 36);  // the picture's own colour 200
  EXPECT_EQ(phase1, 10);
}

}  // namespace
