/*
 * Checks the text of the device log: how a list of channel names is parsed, which lines port
 * writes, DOS calls and key events leave, and what happens when the log stops or its file cannot
 * be made. The fixture's start builds a machine that logs the chosen channels to a file, the test
 * acts on it, and lines stops the log and reads the file back. Because lines ends the logging, a
 * test calls it after all its actions.
 */
#include "platform/device_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t card = 0x220;

TEST(DeviceLogTest, ChannelListsByName) {
  const auto bit = logChannelBit;
  struct Case {
    const char* list;
    std::optional<LogChannels> channels;
    const char* bad;
  };
  // Names match whole and by case, a repeated name counts once, and an empty name fails the list,
  // as after the comma of "dos,".
  const Case cases[] = {
      {"gf1", bit(LogChannel::gf1), ""},
      {"gf1,dma,pic", bit(LogChannel::gf1) | bit(LogChannel::dma) | bit(LogChannel::pic), ""},
      {"kbd,kbd", bit(LogChannel::kbd), ""},
      {"all", (LogChannels{1} << logChannelNames.size()) - 1, ""},
      {"gf1,card", std::nullopt, "card"},
      {"GF1", std::nullopt, "GF1"},
      {"", std::nullopt, ""},
      {"dos,", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // A preset that no case expects: for the lists that fail with an empty name, it shows that bad
    // was really written.
    std::string bad = "untouched";
    EXPECT_EQ(parseLogChannels(c.list, bad), c.channels) << c.list;
    if (!c.channels) {
      EXPECT_EQ(bad, c.bad) << c.list;
    }
  }
}

// A machine whose device log goes to a file of the test's own.
class MachineLogTest : public ::testing::Test {
 protected:
  void start(const char* channels) {
    std::ofstream(folder_.path() / "SONG.S3M") << "module";
    Machine::Config config;
    config.dos.dataDir = folder_.path();
    config.dos.standardOutput = [](std::string_view) {};
    std::string bad;
    // The parsed result is used unchecked, so channels has to be a valid list.
    config.log = {*parseLogChannels(channels, bad), (folder_.path() / "log.txt").string()};
    machine_ = std::make_unique<Machine>(config);
  }

  // The lines so far, without their times.
  std::vector<std::string> lines() {
    machine_->stopDeviceLog();
    std::vector<std::string> out;
    std::ifstream in(folder_.path() / "log.txt");
    for (std::string line; std::getline(in, line);) {
      // A line is a time, a space and the event; only the first space splits it, since the event
      // has spaces too.
      const std::size_t space = line.find(' ');
      EXPECT_NE(space, std::string::npos) << line;
      EXPECT_NO_THROW(std::stod(line.substr(0, space))) << line;
      out.push_back(line.substr(space + 1));
    }
    return out;
  }

  // A voice register written as a driver writes it.
  void voiceWord(int voice, std::uint8_t reg, std::uint16_t value) {
    machine_->out8(card + 0x102, static_cast<std::uint8_t>(voice));
    machine_->out8(card + 0x103, reg);
    machine_->out16(card + 0x104, value);
  }

  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Declared before the machine and so destroyed after it: the log's folder outlasts the machine
  // that writes there.
  TemporaryFolder folder_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(MachineLogTest, EventsOfTheChannelsAskedForByName) {
  start("gf1,dma,dos");
  voiceWord(3, 0x01, 0x1a2b);
  machine_->out8(0x0B, 0x49);  // channel 1: single, read
  // Clears the byte flip-flop, so the next two writes to port 2 count as low byte, then high: 0x34
  // and 0x12 make 0x1234.
  machine_->out8(0x0C, 0);
  machine_->out8(0x02, 0x34);
  machine_->out8(0x02, 0x12);
  const auto opened = machine_->dos().open("SONG.S3M", 0);
  machine_->dos().open("NONE.S3M", 0);
  machine_->out8(0x43, 0x36);  // the timer: not asked for
  const std::vector<std::string> log = lines();
  EXPECT_TRUE(has(log, "gf1 voice 3 Frequency Control = 0x1a2b"));
  EXPECT_TRUE(has(log, "dma ch1 mode 0x49 (single, read, auto-init off)"));
  EXPECT_TRUE(has(log, "dma ch1 address 0x1234"));
  EXPECT_TRUE(has(log, "dos open \"SONG.S3M\" mode 0 -> handle " + std::to_string(opened.value)));
  EXPECT_TRUE(has(log, "dos open \"NONE.S3M\" mode 0 -> error 2"));
  for (const std::string& line : log) {
    EXPECT_TRUE(line.starts_with("gf1 ") || line.starts_with("dma ") || line.starts_with("dos "))
        << line;
  }
}

TEST_F(MachineLogTest, InterruptLinesAndTheTimer) {
  start("pic,pit");
  machine_->out8(0x43, 0x34);  // counter 0, mode 2, low then high
  // Low byte, then high: 0x2e9c is 11932, and the timer's 1193182 Hz divided by it gives the
  // 99.998 Hz in the log.
  machine_->out8(0x40, 0x9c);
  machine_->out8(0x40, 0x2e);
  machine_->pic().setIrq(9, true);
  machine_->pic().setIrq(9, true);  // no edge, no line
  machine_->pic().setIrq(9, false);
  const std::vector<std::string> log = lines();
  EXPECT_TRUE(has(log, "pit counter 0 mode 2, low then high byte"));
  EXPECT_TRUE(has(log, "pit counter 0 count 11932 (99.998 Hz)"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "pic irq 9 raised"), 1);
  EXPECT_TRUE(has(log, "pic irq 9 lowered"));
}

TEST_F(MachineLogTest, TheScreenAndTheKeyboard) {
  start("vga,kbd");
  machine_->setVideoMode(0x13);
  // Colour 16 is chosen first; the three writes that follow are its red, green and blue, logged
  // together as one line.
  machine_->out8(0x3C8, 16);
  for (const std::uint8_t component : {63, 0, 32}) machine_->out8(0x3C9, component);
  // Bit 7 marks a release: 0x81 is key 0x01 let go.
  machine_->keyboard().keyEvent(0x81);
  const std::vector<std::string> log = lines();
  EXPECT_TRUE(has(log, "vga mode 0x13"));
  EXPECT_TRUE(has(log, "vga DAC colour 16 = 63,0,32"));
  EXPECT_TRUE(has(log, "kbd scan code 0x81 (key 0x01 released)"));
}

TEST_F(MachineLogTest, NothingAfterTheLogStops) {
  start("all");
  machine_->stopDeviceLog();
  voiceWord(0, 0x01, 0x0400);
  machine_->keyboard().keyEvent(0x01);
  const std::vector<std::string> log = lines();
  // Shows that the log did work until it stopped, so the two lines missing below are missing
  // because of the stop.
  EXPECT_TRUE(has(log, "pic master ICW1 0x11"));  // the BIOS at power-on
  EXPECT_FALSE(has(log, "gf1 voice 0 Frequency Control = 0x0400"));
  EXPECT_FALSE(has(log, "kbd scan code 0x01 (key 0x01 pressed)"));
}

TEST(DeviceLogFileTest, AFileThatCannotBeWrittenStopsTheMachine) {
  Machine::Config config;
  config.log = {logChannelBit(LogChannel::gf1), "/nonexistent-folder/log.txt"};
  EXPECT_THROW(Machine{config}, std::runtime_error);
}

}  // namespace
}  // namespace platform
