// The logo: the bump of loud notes, and what the overlay leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/extended_math.h"
#include "demo/scenes/logo_scene.h"
#include "state/show_state.h"
#include "tests/demo/picture_fixture.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;
using scenetest::SceneTest;

class LogoScene : public SceneTest {
 protected:
  static std::filesystem::path pictures() {
    const auto folder = scenetest::makeFolder("logo_pictures");
    // Transparent but for the bottom rows and the first two pixels.
    scenetest::writePicture(folder, "KEM-M1.PCX", 320, 200,
                            [](int x, int y) { return y >= 185 || (y == 0 && x < 2) ? 5 : 0; });
    return folder;
  }
  LogoScene() : SceneTest(pictures()) {}
  std::vector<int> bumps(const std::string& pattern);
};

// The jump distance on each frame of `pattern` (L: channel 7 loud, S: silent),
// read from where the second rectangle starts on row 19.
std::vector<int> LogoScene::bumps(const std::string& pattern) {
  std::vector<lab::ScriptLine> script;
  // Channel 6 at 64 moves the circle 8 steps a frame: to phase 104, where the
  // second rectangle stays on screen for the next 40 frames.
  for (int f = 0; f < 13; ++f) script.push_back(line(0, 0, {0, 0, 0, 0, 0, 0, 64, 0}));
  for (const char c : pattern)
    script.push_back(line(0, 0, {0, 0, 0, 0, 0, 0, 0, c == 'L' ? 64 : 0}));
  script.push_back(line(84));
  int frame = 0;
  std::vector<int> result;
  run(logoScene, 83, script, [&] {
    ++frame;
    const int ph = frame <= 13 ? 8 * frame : 104 + frame - 13;
    const int s = roundEven(50 * sinl(static_cast<long double>(ph) / 20));
    int x = 0;
    while (x < 320 && pixel(x, 19) != 15) ++x;
    if (frame > 13 && frame <= 13 + static_cast<int>(pattern.size()))
      result.push_back(x - 1 - s - 160);
  });
  return result;
}

TEST_F(LogoScene, BumpJumpsOnLoudNotesAndDecaysToZero) {
  EXPECT_EQ(bumps("LLLLL" + std::string(24, 'S')),
            (std::vector<int>{30, 56, 79, 99, 100, 87, 76, 66, 57, 49, 42, 36, 31, 27, 23,
                              20, 17, 14, 12, 10,  8,  7,  6,  5,  4,  3,  2,  1,  0}));
  // The decay comes first: above, 79 decays to 69, which still gets 30 more;
  // here 81 decays to exactly 70, and the loud note gives 100.
  EXPECT_EQ(bumps("LLSLLSL"), (std::vector<int>{30, 56, 49, 72, 93, 81, 100}));
}

TEST_F(LogoScene, LogoLeavesOutOffsetZeroAndTheBottomRowsFromOffset60001) {
  // The second frame: the first one shows the picture file's bytes, left in
  // backBuffer by the loader.
  run(logoScene, 83, {line(0), line(90)});
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(pixel(1, 0), 5);
  EXPECT_EQ(pixel(160, 187), 5);
  EXPECT_EQ(pixel(161, 187), 0);
  EXPECT_EQ(dac()[3 * 5], 5);  // the picture's palette
}

}  // namespace
