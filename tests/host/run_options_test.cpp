/*
 * Runs command lines through the option declarations and the parser, then checks the exit code,
 * the parsed options and the machine configuration built from them. Each command line gets a new
 * parser and new options, so nothing carries over from one to the next. An empty exit code means
 * the run may go on, 2 answers a bad command line and 0 a request for help.
 */
#include "host/run_options.h"

#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

struct Parsed {
  std::optional<int> exit;
  ShowOptions options;
};

// The program name goes in first, as argv[0]. The argv pointers refer into words, so the list must
// be complete before the first one is taken. Capturing both streams keeps help and error texts out
// of the test's own output.
Parsed parse(std::vector<std::string> words) {
  words.insert(words.begin(), "demo");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  CLI::App app{"test", "demo"};
  Parsed p;
  addShowOptions(app, p.options);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  p.exit = parseCommandLine(app, static_cast<int>(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return p;
}

TEST(RunOptions, BadArgumentsEndWithCodeTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"--record", "show.avi"},
      {"--every", "0"},
      {"--press-esc-at", "-1"},
      {"--seconds", "0"},
      // Past a million seconds clock times would overflow.
      {"--seconds", "9300000"},
      {"--press-esc-at", "1e7"},
      {"--esc-hold", "inf"},
      {"--seconds", "nan"},
      {"--drive-c", "0"},
      {"--time", "25:00:00"},
      {"--data", "/no/such/folder"},
      {"--unknown"},
      {"stray"},
  };
  for (const auto& words : bad) EXPECT_EQ(parse(words).exit, 2) << words[0];
  EXPECT_EQ(parse({"--help"}).exit, 0);
}

TEST(RunOptions, DriveCTakesItsCapacityInMebibytes) {
  const Parsed p = parse({"--drive-c", "3"});
  // 3 shifted left by 20 is 3145728 bytes; without the option the drive gets 64 MiB.
  EXPECT_EQ(machineConfig(p.options.run).dos.driveCBytes, 3u << 20);
  EXPECT_EQ(machineConfig(parse({}).options.run).dos.driveCBytes, 64u << 20);
}

TEST(RunOptions, OutputsMeanAnEmulatedTimeRun) {
  EXPECT_FALSE(parse({}).options.offline());
  EXPECT_FALSE(parse({"--fullscreen", "--no-sound"}).options.offline());
  for (const char* option : {"--record", "--wav", "--hashes", "--frames"}) {
    // Recording depends on a known extension, so it gets one, in capitals because case must not
    // matter.
    const std::string file = std::string(option) == "--record" ? "x.MKV" : "x";
    const Parsed p = parse({option, file});
    EXPECT_EQ(p.exit, std::nullopt) << option;
    EXPECT_TRUE(p.options.offline()) << option;
  }
}

TEST(RunOptions, EscPressesAddUp) {
  const Parsed p = parse({"--press-esc-at", "1.5", "--press-esc-at", "20", "--esc-hold", "2"});
  ASSERT_EQ(p.exit, std::nullopt);
  EXPECT_EQ(p.options.escPresses, (std::vector<double>{1.5, 20}));
  EXPECT_EQ(p.options.escHold, 2);
}

TEST(RunOptions, TheDeviceLogByChannel) {
  // One unknown channel spoils the whole list, and a log file without channels is refused too.
  EXPECT_EQ(parse({"--log", "gf1,card"}).exit, 2);
  EXPECT_EQ(parse({"--log-file", "x.txt"}).exit, 2);
  EXPECT_EQ(machineConfig(parse({}).options.run).log.channels, 0u);
  const Parsed p = parse({"--log", "gf1,pic", "--log-file", "x.txt"});
  ASSERT_EQ(p.exit, std::nullopt);
  const platform::LogConfig log = machineConfig(p.options.run).log;
  EXPECT_EQ(log.channels, platform::logChannelBit(platform::LogChannel::gf1) |
                              platform::logChannelBit(platform::LogChannel::pic));
  EXPECT_EQ(log.path, "x.txt");
}

}  // namespace
}  // namespace host
