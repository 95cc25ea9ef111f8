// The timeline as a whole: every step in order on one machine, as the show
// runs them, on pictures of our own. With Esc held, every step still prepares
// and every scene draws one frame; on a scripted song, every step's frames
// match the stored hashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/extended_math.h"
#include "demo/scene_helpers.h"
#include "state/show_state.h"
#include "demo/timeline.h"
#include "tests/demo/picture_fixture.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;

enum Picture { sorva, vorlek10, pola2, pola, nimio, kemM1 };

// Every colour, with flat stretches for the runs; the logo (kem-m1) is
// transparent in a checkerboard of 20-pixel squares.
std::uint8_t pictureOf(int picture, int x, int y) {
  if (picture == kemM1 && (x / 20 + y / 20) % 2 == 0) return 0;
  const bool flat = (x / 16 + y / 10 + picture) % 3 == 0;
  return static_cast<std::uint8_t>(flat ? 64 + picture
                                        : (x * x / 7 + y * (3 + picture) + x * y / 13) % 256);
}

// Every picture the show loads.
std::filesystem::path showPictures() {
  const auto folder = scenetest::makeFolder("show_pictures");
  const char* names[] = {"SORVA.PCX", "VORLEK10.PCX", "POLA2.PCX",
                         "POLA.PCX",  "NIMIO.PCX",    "KEM-M1.PCX"};
  for (int p = sorva; p <= kemM1; ++p) {
    const bool wide = p == vorlek10;
    scenetest::writePicture(folder, names[p], wide ? 640 : 320, wide ? 100 : 200,
                            [p](int x, int y) { return pictureOf(p, x, y); });
  }
  return folder;
}

class Timeline : public scenetest::SceneTest {
 protected:
  Timeline() : SceneTest(showPictures()) {}
};

TEST_F(Timeline, WithEscHeldEveryStepPreparesAndEverySceneDrawsOneFrame) {
  // An interlude's frame holds one of its routine's frames too.
  const std::size_t framesOfStep[timelineStepCount] = {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2,
                                                       1, 2, 2, 2, 1, 1, 1, 1, 1, 2};
  for (int step = 1; step <= timelineStepCount; ++step) {
    std::vector<std::vector<std::uint8_t>> shown;
    runCode([&] { runTimelineStep(step); }, {},
            [&] { shown.emplace_back(screen, screen + frameBytes); });
    ASSERT_EQ(shown.size(), framesOfStep[step - 1]) << "step " << step;
    const auto at = [&](std::size_t frame, int x, int y) { return shown[frame][y * 320 + x]; };
    switch (step) {
      case 1:  // the grey ramp over the picture's colours 0..63 only
        EXPECT_EQ(dac()[3 * 63], 63);
        EXPECT_EQ(dac()[3 * 64], (4 * 64 % 256) / 4);
        break;
      case 2:  // the square, and the distance table
        EXPECT_EQ(pictureBuffer[50 * 320 + 110], 63);
        EXPECT_EQ(pictureBuffer[149 * 320 + 209], 63);
        EXPECT_EQ(pictureBuffer[149 * 320 + 210], 0);
        EXPECT_EQ(distanceAt(160, 100), 378);
        break;
      case 3:
        EXPECT_EQ(pictureBuffer[128 * 256 + 128], 60);
        EXPECT_EQ(dac()[3 * 50], 0);
        EXPECT_EQ(dac()[3 * 51], 63);
        break;
      case 5:  // ramp 0..15 with the even entries black
        EXPECT_EQ(waveTable1[1000], roundEven(25 * sinl(20.0L)));
        EXPECT_EQ(dac()[3 * 15], 60);
        EXPECT_EQ(dac()[3 * 14], 0);
        break;
      case 6:
        EXPECT_EQ(waveTable3[0], 32);
        EXPECT_EQ(dac()[3 * 14], 56);
        break;
      case 8:  // the grey ramp over 256 entries, then the stripes' own colours
        EXPECT_EQ(dac()[3 * 255], 63);
        EXPECT_EQ(dac()[3 * 65], 16);
        EXPECT_EQ(dac()[3 * 3], 63);
        EXPECT_EQ(dac()[3 * 4], 0);
        break;
      case 9:
        EXPECT_EQ(waveTable1[64], 199);
        EXPECT_EQ(waveTable2[192], 1);
        EXPECT_EQ(dac()[3 * 63], 63);
        break;
      case 13:  // cleared tables 1 and 2, table 3 still step 6's
        EXPECT_TRUE(std::all_of(waveTable1, waveTable1 + 2 * waveTableLength,
                                [](std::int16_t v) { return v == 0; }));
        EXPECT_EQ(waveTable3[0], 32);
        break;
      case 14:  // the disc, every column shown; then the square 9 columns right of 240
        EXPECT_TRUE(at(0, 160, 100) == 63 && at(0, 0, 0) == 0 && at(0, 160, 199) == 0);
        EXPECT_TRUE(at(1, 249, 80) == 63 && at(1, 248, 80) == 0);
        EXPECT_EQ(squareShift, 9);
        break;
      case 16:  // a white disc through entry 63
        EXPECT_EQ(at(0, 160, 100), 63);
        EXPECT_EQ(dac()[3 * 63], 63);
        EXPECT_EQ(dac()[3 * 63 + 1], 63);
        break;
      case 20:  // the band view of the picture
        EXPECT_EQ(at(0, 90, 10), pictureOf(nimio, 0, 0));
        EXPECT_EQ(at(0, 60, 130), pictureOf(nimio, 0, 80));
        EXPECT_EQ(at(0, 0, 0), 0);
        EXPECT_EQ(dac()[6], 2);
        EXPECT_EQ(phase1, 10);
        break;
      default:
        break;
    }
  }
}

// A scripted song for a scene that ends at `endOrder`: `frames` frames in its
// last two orders, every channel moving, then one line past its end.
std::vector<lab::ScriptLine> scriptFor(int endOrder, int frames) {
  std::vector<lab::ScriptLine> script;
  for (int f = 0; f < frames; ++f) {
    lab::ScriptLine l = line(endOrder - f % 2, f * 13 % 64);
    for (int c = 0; c < 16; ++c)
      l.levels[c] = static_cast<std::uint8_t>((13 * c + 37 * f + 7) % 65);
    script.push_back(l);
  }
  script.push_back(line(endOrder + 1, 0, {64, 64, 64, 64}));
  return script;
}

std::vector<lab::ScriptLine> scriptFor(const TimelineScene& scene) {
  // The strips change every few frames; an interlude's frame reads two lines.
  int frames = 5;
  if (scene.run == timelineSteps[3].first.run) frames = 30;
  if (scene.run == timelineSteps[14].first.run) frames = 12;
  return scriptFor(scene.endOrder, frames);
}

std::filesystem::path goldenFile() {
  const char* source = std::getenv("SHOW_SOURCE_DIR");
  return std::filesystem::path(source != nullptr ? source : ".") / "tests/demo/golden/timeline.txt";
}

// "stepN hash hash ..." per line.
std::map<std::string, std::vector<std::string>> readGolden() {
  std::map<std::string, std::vector<std::string>> golden;
  std::ifstream in(goldenFile());
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    std::string name;
    words >> name;
    for (std::string hash; words >> hash;) golden[name].push_back(hash);
  }
  return golden;
}

// SHOW_UPDATE_GOLDEN=1 rewrites the file from this build's frames.
TEST_F(Timeline, EveryStepsFramesMatchTheStoredHashes) {
  const auto golden = readGolden();
  const bool update = std::getenv("SHOW_UPDATE_GOLDEN") != nullptr;
  std::ostringstream written;
  randomLow = 0x1234;
  randomHigh = 0x5678;
  for (int step = 1; step <= timelineStepCount; ++step) {
    const TimelineStep& s = timelineSteps[step - 1];
    std::vector<lab::ScriptLine> script = scriptFor(s.first);
    if (s.second.run) {
      const auto second = scriptFor(s.second);
      script.insert(script.end(), second.begin(), second.end());
    }
    const std::string name = "step" + std::to_string(step);
    std::vector<std::string> hashes;
    for (const std::uint64_t h : runCode([&] { runTimelineStep(step); }, script)) {
      std::ostringstream hex;
      hex << std::hex << h;
      hashes.push_back(hex.str());
    }
    written << name;
    for (const std::string& h : hashes) written << ' ' << h;
    written << '\n';
    if (!update) {
      const auto stored = golden.find(name);
      ASSERT_NE(stored, golden.end()) << name << " has no stored frames";
      EXPECT_EQ(hashes, stored->second) << name;
    }
  }
  if (update) std::ofstream(goldenFile()) << written.str();
}

}  // namespace
