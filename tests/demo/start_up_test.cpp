#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo/main_sequence.h"
#include "demo/music_queries.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "player/replay/player_operations.h"
#include "state/show_state.h"
#include "tests/demo/show_song.h"

namespace {

namespace fs = std::filesystem;

// The generator words and the song's state at the first end test.
struct FirstFrame {
  int endTests = 0;
  std::uint16_t low = 0, high = 0;
  std::uint32_t interrupts = 0;
};
FirstFrame first;

void noteFirstFrame() {
  if (first.endTests++ == 0) {
    first.low = randomLow;
    first.high = randomHigh;
    first.interrupts = interruptCount();
  }
}

struct ShowRun {
  int code = -1;
  std::string output;
  bool driveCEmpty = false;
  std::size_t blocksHeld = 0;
  std::uint8_t mode = 0;
};

// The whole main sequence with Esc held from the start, so every scene draws
// one frame.
ShowRun runShow(const fs::path& data, const std::string& portLog = {}) {
  ShowRun run;
  platform::Machine::Config config;
  config.dos.dataDir = data;
  config.dos.standardOutput = [&](std::string_view text) { run.output += text; };
  config.dos.startTime = {1, 2, 3, 4};
  if (!portLog.empty()) config.portLogPath = portLog;
  first = FirstFrame{};
  {
    platform::Machine machine(config);
    pc::MachineBinding binding(machine);
    machine.keyboard().keyEvent(platform::scanEscape);
    music.endTestDone = noteFirstFrame;
    try {
      demoMain();
    } catch (const platform::ProgramExit& exit) {
      run.code = exit.code;
    }
    usePlayerQueries();
    run.driveCEmpty = fs::is_empty(machine.dos().folders().driveC);
    run.blocksHeld = machine.dos().blocksHeld();
    run.mode = machine.vga().mode();
  }
  return run;
}

class StartUp : public ::testing::Test {
 protected:
  platform::TemporaryFolder data_;
  platform::TemporaryFolder logs_;
};

TEST_F(StartUp, LoadsTheSongPlaysTheTimelineAndSaysFarewell) {
  test::writeShowSong(data_.path());
  const std::string log = (logs_.path() / "ports.txt").string();
  const ShowRun run = runShow(data_.path(), log);
  EXPECT_EQ(run.code, 0);
  // Four blocks on one line, then the farewell line without a line end.
  EXPECT_EQ(run.output.rfind("\u2588\u2588\u2588\u2588\n", 0), 0u) << run.output;
  EXPECT_NE(run.output.back(), '\n');
  EXPECT_NE(run.output.find("thanks for watching"), std::string::npos);
  EXPECT_TRUE(run.driveCEmpty);   // the unpacked module was deleted
  EXPECT_EQ(run.blocksHeld, 0u);  // buffers and song blocks released
  EXPECT_EQ(run.mode, 0x03);
  EXPECT_EQ(first.endTests, 27);  // one frame per scene, and the interludes' routines
  // The generator is seeded straight from the time of day, and the song plays
  // by the first frame.
  EXPECT_EQ(first.low, 0x0304);
  EXPECT_EQ(first.high, 0x0102);
  EXPECT_GT(first.interrupts, 0u);

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string ports = text.str();
  const auto graphics = ports.find("INT 10 AX=0013");
  const auto textMode = ports.find("INT 10 AX=0003");
  ASSERT_NE(graphics, std::string::npos);
  ASSERT_NE(textMode, std::string::npos);
  EXPECT_LT(graphics, textMode);
}

// The show run again in one process (a jump, "play again") does what it did
// the first time, port by port: nothing the first run left in the player or the
// show reaches the second (the card's set-up at load reads the volume table).
TEST_F(StartUp, ASecondRunInOneProcessIsTheFirstAgain) {
  test::writeShowSong(data_.path());
  std::string logs[2];
  for (std::string& log : logs) {
    const std::string path = (logs_.path() / "ports.txt").string();
    ASSERT_EQ(runShow(data_.path(), path).code, 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
  }
  ASSERT_FALSE(logs[0].empty());
  EXPECT_TRUE(logs[0] == logs[1]) << "the second run's port accesses differ";
}

// A failed load ends the program after its message, with exit code 0, before
// the graphics mode: the screen and memory are untouched.
TEST_F(StartUp, AFailedLoadEndsAfterItsMessage) {
  struct Case {
    const char* what;
    std::string packedModule;  // empty: no file at all
    std::string message;
  };
  const Case cases[] = {
      // unpackToFile leaves an empty temporary file, which holds no signature.
      {"missing module", "", "Unknown module format"},
      // A file that is not packed unpacks to nothing either.
      {"not a packed file", "plain text, not packed", "Unknown module format"},
  };
  for (const Case& c : cases) {
    fs::remove(data_.path() / "vorlek2.s3m");
    if (!c.packedModule.empty()) std::ofstream(data_.path() / "vorlek2.s3m") << c.packedModule;
    const ShowRun run = runShow(data_.path());
    EXPECT_EQ(run.code, 0) << c.what;
    EXPECT_EQ(run.output, "\u2588\u2588" + c.message + "\n") << c.what;
    EXPECT_TRUE(run.driveCEmpty) << c.what;
    EXPECT_EQ(run.blocksHeld, 0u) << c.what;
    EXPECT_EQ(run.mode, 0x03) << c.what;
    EXPECT_EQ(first.endTests, 0) << c.what;
  }
}

}  // namespace
