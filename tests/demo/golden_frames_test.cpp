// Golden frames: timeline steps 1 to 9 and the two scene routines of this
// family that run later in the show, on small pictures of our own and a
// scripted song, every frame hashed (screen and DAC) and compared with the
// stored hashes. SHOW_UPDATE_GOLDEN=1 rewrites the stored file instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/wire_scene.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "platform/dos.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"
#include "tests/screen/pcx_files.h"

namespace {

using scenetest::line;

std::filesystem::path goldenFile() {
  const char* source = std::getenv("SHOW_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "tests/demo/golden/steps_1_to_9.txt";
}

// Private to this process: the same test of another build may run beside it.
std::filesystem::path pictureFolder() {
  static const platform::TemporaryFolder folder;
  return folder.path();
}

// A picture of every colour, with flat stretches for the runs, and a palette
// of its own.
void writePicture(const std::filesystem::path& folder, const char* name, int width, int height,
                  int seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int flat = (x / 16 + y / 10 + seed) % 3 == 0;
      pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(
          flat ? 64 + seed : (x * x / 7 + y * (3 + seed) + x * y / 13) % 256);
    }
  }
  std::vector<std::uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * (5 + seed) % 256);
  pcxtest::writePacked(folder / name,
                       pcxtest::pcxFile(pcxtest::pcxBody(pixels, width, height, palette)));
}

// Frames of changing levels and rows inside order `order`, then one past it.
std::vector<lab::ScriptLine> scriptFor(int order, int frames) {
  std::vector<lab::ScriptLine> script;
  for (int f = 0; f < frames; ++f) {
    lab::ScriptLine l = line(order, f * 13 % 64);
    for (int c = 0; c < 16; ++c) l.levels[c] = static_cast<std::uint8_t>((f * 17 + c * 29) % 65);
    script.push_back(l);
  }
  script.push_back(line(order + 1, 0, {64, 64, 64, 64}));
  return script;
}

class GoldenFrames : public scenetest::SceneTest {
 protected:
  GoldenFrames() : SceneTest(preparedPictures()) {}

  static std::filesystem::path preparedPictures() {
    const auto folder = pictureFolder();
    writePicture(folder, "sorva.pcx", 320, 200, 0);
    writePicture(folder, "vorlek10.pcx", 640, 100, 1);
    writePicture(folder, "pola2.pcx", 320, 200, 2);
    return folder;
  }

  void record(const std::string& what, const std::vector<std::uint64_t>& frames) {
    for (std::size_t f = 0; f < frames.size(); ++f) {
      char hex[17];
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(frames[f]));
      text_ << what << ' ' << f << ' ' << hex << '\n';
    }
  }

  std::ostringstream text_;
};

TEST_F(GoldenFrames, StepsOneToNineAndTheLaterRoutines) {
  randomLow = 0x1234;
  randomHigh = 0xABCD;
  const int lastOrders[] = {3, 7, 11, 15, 19, 23, 27, 35, 43};
  for (int k = 0; k < 9; ++k) {
    // Step 8 runs two scenes: the first ends at 35, the second at 39.
    std::vector<lab::ScriptLine> script = scriptFor(lastOrders[k], k == 3 ? 30 : 5);
    if (k == 7) {
      const auto second = scriptFor(39, 5);
      script.insert(script.end(), second.begin(), second.end());
    }
    record("step" + std::to_string(k + 1), runCode([&] { runTimelineStep(k + 1); }, script));
  }
  // Step 11's preparation for the band, and the wave tables of step 6 for the
  // edge wire.
  greyRamp255();
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(99, k) + 100);
  record("coneBandScene", run(coneBandScene, 63, scriptFor(63, 5)));
  timelineSteps[5].prepare();
  record("edgeWireScene", run(edgeWireScene, 127, scriptFor(127, 5)));

  if (std::getenv("SHOW_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(goldenFile()) << text_.str();
    GTEST_SKIP() << "wrote " << goldenFile();
  }
  std::ifstream stored(goldenFile());
  ASSERT_TRUE(stored) << "no golden file " << goldenFile();
  std::stringstream expected;
  expected << stored.rdbuf();
  EXPECT_EQ(text_.str(), expected.str());
}

}  // namespace
