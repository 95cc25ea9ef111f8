#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "demo/main_sequence.h"
#include "demo/music_queries.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "screen/primitives.h"

namespace {

// The generator words at the first end test, before any scene has used them.
std::uint16_t seededLow;
std::uint16_t seededHigh;
int endTests;

void noteSeed() {
  if (endTests++ == 0) {
    seededLow = randomLow;
    seededHigh = randomHigh;
  }
}

TEST(StartUp, RunsToTheFarewellLineWithExitCodeZero) {
  std::string output;
  platform::Machine::Config config;
  config.dos.standardOutput = [&](std::string_view text) { output += text; };
  config.dos.startTime = {1, 2, 3, 4};
  config.portLogPath = ::testing::TempDir() + "start_up_ports.txt";
  int code = -1;
  {
    platform::Machine machine(config);
    pc::MachineBinding binding(machine);
    machine.keyboard().keyEvent(platform::scanEscape);  // held: one frame per scene
    music.endTestDone = noteSeed;
    try {
      demoMain();
    } catch (const platform::ProgramExit& exit) {
      code = exit.code;
    }
    usePlayerQueries();
    // The generator is seeded straight from the time of day.
    EXPECT_EQ(seededLow, 0x0304);
    EXPECT_EQ(seededHigh, 0x0102);
    EXPECT_EQ(machine.dos().blocksHeld(), 0u);  // the work buffers were released
    EXPECT_EQ(machine.vga().mode(), 0x03);
  }
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(output.empty());
  EXPECT_NE(output.back(), '\n');  // no line end after the farewell line
  std::ifstream log(*config.portLogPath);
  std::stringstream text;
  text << log.rdbuf();
  const std::string ports = text.str();
  const auto graphics = ports.find("INT 10 AX=0013");
  const auto textMode = ports.find("INT 10 AX=0003");
  ASSERT_NE(graphics, std::string::npos);
  ASSERT_NE(textMode, std::string::npos);
  EXPECT_LT(graphics, textMode);
}

}  // namespace
