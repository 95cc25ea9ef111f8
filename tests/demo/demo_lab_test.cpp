// The demo-lab tool as scripts call it: exit codes, the state folder, the
// script's frames.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

namespace fs = std::filesystem;

fs::path lab() {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  return fs::path(binary ? binary : ".") / "bin" / "demo-lab";
}

// Runs the tool as a separate process and judges it by its exit code, its stderr and the state
// files it leaves in the test's folder.
class DemoLab : public ::testing::Test {
 protected:
  // A folder of each test's own: CTest runs them side by side, and so do the
  // builds beside this one.
  DemoLab() : folder_(own_.path()) {}

  // Runs the tool with `arguments`; returns its exit code, stderr in err_.
  int labRun(const std::string& arguments) {
    const fs::path errors = folder_ / "stderr.txt";
    // The shell performs the redirections and splits the words, so paths in the arguments must
    // hold no blanks.
    const std::string command =
        lab().string() + " " + arguments + " >/dev/null 2>" + errors.string();
    const int status = std::system(command.c_str());
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    // Replaced on each run, so a check of err_ concerns the latest call only.
    err_ = text.str();
    // A tool ended by a signal gives -1, which cannot be mistaken for the codes 0, 1 and 2 the
    // tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  void writeFile(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name) << text;
  }

  // A missing or malformed vars.json makes parse throw, which fails the test.
  nlohmann::json vars(const std::string& state) const {
    std::ifstream in(folder_ / state / "vars.json");
    return nlohmann::json::parse(in);
  }

  // Must stay above folder_: members are initialised in declaration order, and folder_ takes its
  // path from own_.
  platform::TemporaryFolder own_;
  fs::path folder_;
  std::string err_;
};

TEST_F(DemoLab, InitWritesTheStartState) {
  // The seed is given low word first: 258 goes to randomLow and 772 to randomHigh.
  ASSERT_EQ(labRun("init --out " + path("start") + " --seed 258,772"), 0) << err_;
  // The sizes are exact. wave.bin holds 3003 entries of two bytes, hence 6006.
  const struct {
    const char* file;
    std::uintmax_t size;
  } files[] = {{"screen.bin", 65536},  {"back.bin", 65536},  {"picture.bin", 65536},
               {"scratch.bin", 65536}, {"palette.bin", 768}, {"dac.bin", 768},
               {"wave.bin", 6006}};
  for (const auto& f : files)
    EXPECT_EQ(fs::file_size(folder_ / "start" / f.file), f.size) << f.file;
  const nlohmann::json v = vars("start");
  EXPECT_EQ(v["randomLow"], 258);
  EXPECT_EQ(v["randomHigh"], 772);
  for (const char* zero : {"phase1", "phase2", "sceneChoice", "lcgSeed", "squareShift"}) {
    EXPECT_EQ(v[zero], 0) << zero;
  }
}

TEST_F(DemoLab, ASceneUsesOneLinePerFrameUntilItsEndTest) {
  ASSERT_EQ(labRun("init --out " + path("start")), 0);
  struct Case {
    const char* script;
    int endOrder;
    int frames;
    int phase1;
  };
  // The frames value counts script lines used, while phase1 also moves in a frame that uses none:
  // the second case has 2 frames but phase1 3. In the third case Esc on the first line ends the
  // scene, and the second line is left over. An empty script leaves both at 0.
  const Case cases[] = {
      // Comments and blank lines are skipped; the third frame passes order 3.
      {"0 0 0\n# levels 64 on channels 0..2\n\n2 0 0 64 64 64\n5 0 0\n", 3, 3, 6},
      // Two lines, then Esc reads down: the third frame repeats the last
      // line's levels and its end test uses no line.
      {"0 0 0 32\n0 0 0 32\n", 9, 2, 3},
      {"0 0 1 64\n0 0 0\n", 9, 1, 2},
      {"", 9, 0, 0},
  };
  for (const Case& c : cases) {
    writeFile("script.txt", c.script);
    // Each case reads the untouched start folder and writes to another, so phase1 counts from 0
    // again.
    ASSERT_EQ(labRun("scene mirrorWarpScene " + std::to_string(c.endOrder) + " --state " +
                     path("start") + " --script " + path("script.txt") + " --out " + path("after")),
              0)
        << err_;
    EXPECT_EQ(vars("after")["frames"], c.frames) << c.script;
    EXPECT_EQ(vars("after")["phase1"], c.phase1) << c.script;
  }
}

TEST_F(DemoLab, AStepRunsItsPreparation) {
  ASSERT_EQ(labRun("init --out " + path("start")), 0);
  // Order 9 is already past the end of step 1, so the step shows a single frame.
  writeFile("script.txt", "9 0 0\n");
  // The picture folder does not exist; step 1 must still succeed without it.
  ASSERT_EQ(labRun("step 1 --state " + path("start") + " --script " + path("script.txt") +
                   " --out " + path("after") + " --data " + path("no-pictures")),
            0)
      << err_;
  std::ifstream wave(folder_ / "after" / "wave.bin", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wave)), std::istreambuf_iterator<char>());
  // Entries are stored low byte first, so a small positive value can be read from its first byte,
  // at twice the entry's index.
  EXPECT_EQ(bytes[2 * 64], 40);    // waveTable1[64] = round(40 sin(pi / 2))
  EXPECT_EQ(bytes[2 * 1001], 40);  // waveTable2[0] = round(40 cos 0)
  EXPECT_EQ(vars("after")["frames"], 1);
}

// What a user finds without reading the code: every scene and step by name,
// the frames as pictures, and a word on a palette that leaves them black.
TEST_F(DemoLab, ListsScenesWritesFramesAndNamesABlackPalette) {
  ASSERT_EQ(labRun("scenes"), 0);
  EXPECT_EQ(labRun("scene noSuchScene 3 --state a --script b --out c"), 2);
  for (const char* name : {"mirrorWarpScene", "randomInterlude", "flashScene"}) {
    EXPECT_NE(err_.find("  " + std::string(name) + " "), std::string::npos) << name;
  }
  EXPECT_NE(err_.find("\n  21  "), std::string::npos) << err_;
  EXPECT_EQ(err_.substr(err_.rfind('\n', err_.size() - 2) + 1),
            "demo-lab: no scene is named noSuchScene; the list is above (see --help)\n");

  ASSERT_EQ(labRun("init --out " + path("start")), 0);
  writeFile("script.txt", "0 0 0\n0 1 0\n0 2 0\n");
  const std::string run = " --state " + path("start") + " --script " + path("script.txt") +
                          " --out " + path("after") + " --png " + path("frames");
  ASSERT_EQ(labRun("scene mirrorWarpScene 9" + run), 0) << err_;
  EXPECT_NE(err_.find("the DAC is all zero"), std::string::npos) << err_;
  // Three frames from the script's lines, and the one whose end test found them gone.
  for (const char* frame : {"frame-000000.png", "frame-000003.png"}) {
    EXPECT_TRUE(fs::exists(folder_ / "frames" / frame)) << frame;
  }
  EXPECT_FALSE(fs::exists(folder_ / "frames" / "frame-000004.png"));

  ASSERT_EQ(labRun("step 3" + run + " --data " + path("no-pictures")), 0) << err_;
  EXPECT_EQ(err_.find("the DAC is all zero"), std::string::npos) << err_;
}

TEST_F(DemoLab, BadArgumentsExitWith2AndBadFilesWith1) {
  ASSERT_EQ(labRun("init --out " + path("start")), 0);
  writeFile("script.txt", "0 0 0\n");
  const std::string run =
      " --state " + path("start") + " --script " + path("script.txt") + " --out " + path("after");
  EXPECT_EQ(labRun("--help"), 0);
  for (const std::string& arguments :
       {std::string(), "init --out " + path("s") + " --seed 1",
        "init --out " + path("s") + " --seed 1,70000", "scene noSuchScene 3" + run,
        "scene mirrorWarpScene 256" + run, "step 0" + run, "step 22" + run}) {
    EXPECT_EQ(labRun(arguments), 2) << arguments;
    // Its last line says whose it is.
    const std::size_t last = err_.rfind('\n', err_.size() - 2);
    EXPECT_EQ(err_.compare(last == std::string::npos ? 0 : last + 1, 10, "demo-lab: "), 0) << err_;
  }

  struct Case {
    const char* script;
    const char* says;
  };
  const Case scripts[] = {{"0 0 0\n1 2\n", "line 2"},
                          {"0 0 2\n", "esc"},
                          {"0 0 0 65\n", "levels"},
                          {"256 0 0\n", "order"},
                          {"0 0 0 x\n", "not a number"},
                          {"0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n", "line 1"}};
  for (const Case& c : scripts) {
    writeFile("bad.txt", c.script);
    EXPECT_EQ(labRun("scene barScene 3 --state " + path("start") + " --script " + path("bad.txt") +
                     " --out " + path("after")),
              1)
        << c.script;
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
  }
  EXPECT_EQ(labRun("scene barScene 3 --state " + path("absent") + " --script " +
                   path("script.txt") + " --out " + path("after")),
            1);
  fs::resize_file(folder_ / "start" / "dac.bin", 767);
  EXPECT_EQ(labRun("scene barScene 3" + run), 1);
  EXPECT_NE(err_.find("dac.bin"), std::string::npos) << err_;
}

}  // namespace
