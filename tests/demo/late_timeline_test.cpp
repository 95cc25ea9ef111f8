// Steps 10 to 21 as a whole: golden frames of every scene of those steps, and
// the whole sequence with Esc held from the first frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/flash_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/level_bar_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/random_interlude.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "screen/primitives.h"
#include "tests/demo/picture_fixture.h"
#include "tests/demo/scene_fixture.h"
#include "tests/demo/show_song.h"

namespace {

using scenetest::line;

// Pictures for every file the show loads, each with its own pattern; the
// logo (picture 4) is transparent in a checkerboard of 20-pixel squares.
std::uint8_t patternOf(int picture, int x, int y) {
  if (picture == 4 && (x / 20 + y / 20) % 2 == 0) return 0;
  return static_cast<std::uint8_t>((x / 8 + y / 5 + 37 * picture) % 150 + 1);
}

std::filesystem::path showPictures() {
  const auto folder = scenetest::makeFolder("show_pictures");
  const char* names[] = {"SORVA.PCX", "POLA2.PCX", "POLA.PCX", "NIMIO.PCX", "KEM-M1.PCX"};
  for (int p = 0; p < 5; ++p) {
    scenetest::writePicture(folder, names[p], 320, 200,
                            [p](int x, int y) { return patternOf(p, x, y); });
  }
  scenetest::writePicture(folder, "VORLEK10.PCX", 640, 100,
                          [](int x, int y) { return patternOf(5, x, y); });
  return folder;
}

// A scripted song that moves every channel differently from frame to frame.
lab::ScriptLine busyLine(int order, int frame) {
  lab::ScriptLine result = line(order);
  for (int c = 0; c < 16; ++c)
    result.levels[c] = static_cast<std::uint8_t>((13 * c + 37 * frame + 7) % 65);
  return result;
}

struct GoldenCase {
  const char* name;
  void (*run)();
  std::vector<int> orders;  // one script line each
};

const GoldenCase goldenCases[] = {
    {"diamondScene", [] { diamondScene(51); }, {46, 47, 48, 50, 51, 52}},
    {"triangleScene",
     [] {
       timelineSteps[10].prepare();
       triangleScene(71);
     },
     {70, 70, 70, 70, 72}},
    {"logoScene",
     [] {
       timelineSteps[12].prepare();
       logoScene(83);
     },
     {80, 80, 80, 80, 84}},
    {"crossingBarsScene", [] { crossingBarsScene(87); }, {86, 86, 86, 86, 86, 88}},
    {"columnRevealScene",
     [] {
       timelineSteps[13].prepare();
       columnRevealScene(95);
     },
     {90, 90, 90, 96}},
    {"jumpingSquareScene",
     [] {
       squareShift = 9;
       jumpingSquareScene(99);
     },
     {98, 98, 99, 99, 100}},
    {"randomInterlude",
     [] {
       timelineSteps[14].prepare();
       randomInterlude(103);
     },
     {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 104, 104}},
    {"ringScene",
     [] {
       timelineSteps[15].prepare();
       ringScene(119);
     },
     {110, 110, 110, 120}},
    {"warpScene",
     [] {
       timelineSteps[16].prepare();
       warpScene(123);
     },
     {120, 120, 120, 124}},
    {"levelBarScene",
     [] {
       timelineSteps[18].prepare();
       levelBarScene(135);
     },
     {130, 130, 130, 136}},
    {"flashScene",
     [] {
       timelineSteps[19].prepare();
       flashScene(144);
     },
     {140, 140, 140, 140, 145}},
};

std::filesystem::path goldenFile() {
  const char* source = std::getenv("SHOW_SOURCE_DIR");
  return std::filesystem::path(source != nullptr ? source : ".") /
         "tests/demo/golden/later_steps.txt";
}

// name -> hashes, one line each: "name hash hash ...".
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

std::string hex(std::uint64_t value) {
  std::ostringstream out;
  out << std::hex << value;
  return out.str();
}

class LaterStepsGolden : public scenetest::SceneTest {
 protected:
  LaterStepsGolden() : SceneTest(showPictures()) {}
};

// SHOW_UPDATE_GOLDEN=1 rewrites the file from this build's frames.
TEST_F(LaterStepsGolden, EveryScenesFramesMatchTheStoredHashes) {
  const auto golden = readGolden();
  const bool update = std::getenv("SHOW_UPDATE_GOLDEN") != nullptr;
  std::ostringstream written;
  for (const GoldenCase& c : goldenCases) {
    randomLow = 0x1234;
    randomHigh = 0x5678;
    std::vector<lab::ScriptLine> script;
    for (std::size_t f = 0; f < c.orders.size(); ++f)
      script.push_back(busyLine(c.orders[f], static_cast<int>(f)));
    std::vector<std::string> hashes;
    for (const std::uint64_t h : runCode(c.run, script)) hashes.push_back(hex(h));
    written << c.name;
    for (const std::string& h : hashes) written << ' ' << h;
    written << '\n';
    if (!update) {
      const auto stored = golden.find(c.name);
      ASSERT_NE(stored, golden.end()) << c.name << " has no stored frames";
      EXPECT_EQ(hashes, stored->second) << c.name;
    }
  }
  if (update) std::ofstream(goldenFile()) << written.str();
}

// --- the whole sequence with Esc held ---

struct SequenceWatch {
  int endTests = 0;
  std::vector<std::string> failures;
  void expect(bool ok, const char* what) {
    if (!ok) failures.push_back(std::to_string(endTests) + ": " + what);
  }
};
SequenceWatch sequence;

std::uint8_t shown(int x, int y) {
  return screen[y * 320 + x];
}

// What the preparations of steps 14, 16 and 20 and the carry-over from the
// crossing bars leave visible at the end tests of their scenes.
void watchEndTest() {
  const auto& dac = pc::machine().vga().dac();
  switch (sequence.endTests) {
    case 16:  // columnRevealScene: the disc of step 14, every column shown
      sequence.expect(shown(160, 100) == 63 && shown(0, 0) == 0 && shown(160, 199) == 0, "disc");
      break;
    case 17:  // jumpingSquareScene: the large square 9 columns right of 240
      sequence.expect(shown(249, 80) == 63 && shown(248, 80) == 0 && squareShift == 9, "square");
      break;
    case 20:  // ringScene: white disc through entry 63
      sequence.expect(shown(160, 100) == 63 && dac[189] == 63 && dac[190] == 63, "ring");
      break;
    case 24:  // flashScene: the band view of the picture of step 20
      sequence.expect(shown(90, 10) == patternOf(3, 0, 0) &&
                          shown(60, 130) == patternOf(3, 0, 80) && shown(0, 0) == 0 && dac[6] == 2,
                      "bands");
      break;
    default:
      break;
  }
  ++sequence.endTests;
}

TEST(LaterSteps, WithEscHeldEverySceneDrawsOneFrameAndTheShowEndsNormally) {
  std::string output;
  platform::Machine::Config config;
  config.dos.dataDir = showPictures();
  test::writeShowSong(config.dos.dataDir, test::SongNotes::silent);
  config.dos.standardOutput = [&](std::string_view text) { output += text; };
  int code = -1;
  sequence = SequenceWatch{};
  {
    platform::Machine machine(config);
    pc::MachineBinding binding(machine);
    machine.keyboard().keyEvent(platform::scanEscape);
    music.endTestDone = watchEndTest;
    try {
      demoMain();
    } catch (const platform::ProgramExit& exit) {
      code = exit.code;
    }
    usePlayerQueries();
  }
  // 25 scenes, and the routine inside each of the two interludes.
  EXPECT_EQ(sequence.endTests, 27);
  EXPECT_TRUE(sequence.failures.empty()) << sequence.failures.front();
  EXPECT_EQ(code, 0);
  EXPECT_NE(output.find("thanks for watching"), std::string::npos);
}

}  // namespace
