/*
 * Runs the s3m-inspect program as a separate process and checks its exit codes and the files it
 * dumps. A test writes a module into the fixture's own directory, passes the path to run() and
 * reads the JSON results back with readJson. expectCompleteDump holds the checks that fit any
 * successful dump, so built songs and cached real modules share them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/player/real_modules.h"
#include "tests/player/s3m_builder.h"

namespace {

namespace fs = std::filesystem;

// Without SHOW_BINARY_DIR the path is relative to the directory the test was started in.
fs::path tool() {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  return fs::path(binary ? binary : ".") / "bin" / "s3m-inspect";
}

// The arguments go through the shell unquoted, so redirections work in them but paths must not
// contain spaces. A command that did not exit normally gives -1, which matches none of the
// expected codes.
int run(const std::string& arguments) {
  const std::string command = tool().string() + " " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

nlohmann::json readJson(const fs::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

class S3mInspect : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's directories.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("s3m-inspect-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every file of the dump is there and agrees with the header.
  void expectCompleteDump(const fs::path& dump) {
    const auto result = readJson(dump / "result.json");
    const auto header = readJson(dump / "header.json");
    for (const char* key : {"nameHex",
                            "formatKind",
                            "instrumentCount",
                            "headerOrderCount",
                            "orderCount",
                            "orders",
                            "headerPatternCount",
                            "patternsReferenced",
                            "patternBytes",
                            "instrumentBytes",
                            "cardBanks",
                            "channelsUsed",
                            "headerChannels",
                            "linearFrequency",
                            "restartPosition",
                            "initialGlobalVolume",
                            "initialSpeed",
                            "initialTempo",
                            "stereo",
                            "fastVolumeSlides",
                            "tempoMode",
                            "maxPeriod",
                            "minPeriod",
                            "initialPan",
                            "channelMap",
                            "activeVoices",
                            "frequencyConstant"}) {
      EXPECT_TRUE(header.contains(key)) << key;
    }
    EXPECT_EQ(header["orders"].size(), header["orderCount"].get<std::size_t>());
    // The name field has 28 bytes, at two hex digits each.
    EXPECT_EQ(header["nameHex"].get<std::string>().size(), 56u);
    // Dropped patterns have no file, so the sizes of the files present must add up to the header's
    // total.
    std::uintmax_t patternBytes = 0;
    for (const auto& entry : fs::directory_iterator(dump / "patterns"))
      patternBytes += fs::file_size(entry);
    EXPECT_EQ(patternBytes, header["patternBytes"].get<std::uintmax_t>());
    EXPECT_EQ(fs::file_size(dump / "instruments.bin"),
              header["instrumentBytes"].get<std::uintmax_t>());
    EXPECT_EQ(fs::file_size(dump / "card.bin"), result["cardMemoryUsed"].get<std::uintmax_t>());
  }

  fs::path dir_;
};

TEST_F(S3mInspect, DumpsABuiltSong) {
  test::S3mSong s;
  s.orders = {0, 1, 0};
  s.patterns.push_back(test::packS3mPattern({{test::S3mEntry{0, 0x40, 1, 64, 'A', 3}}}));
  // One of the two patterns is too long for the loader, which takes at most 12352 bytes, yet the
  // order list still names it.
  s.patterns.push_back(std::vector<std::uint8_t>(13000, 0));  // dropped: no file
  test::S3mInstrument sample;
  sample.data.assign(100, 0x81);
  s.instruments = {sample};
  const auto bytes = s.build();
  const fs::path module = dir_ / "built.s3m";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before the tool starts.
  std::ofstream(module, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(run(module.string() + " --dump " + (dir_ / "dump").string() +
                " --ultrasnd 220,0,0,5,5 --port-log " + (dir_ / "ports.txt").string()),
            0);
  expectCompleteDump(dir_ / "dump");
  const auto result = readJson(dir_ / "dump" / "result.json");
  EXPECT_EQ(result["loadResult"], 0);
  EXPECT_EQ(result["moduleBytes"], bytes.size());
  // These settings name no DMA channel, so nothing is rounded up: 100 sample bytes and one fix-up
  // byte behind them.
  EXPECT_EQ(result["cardMemoryUsed"], 101);
  EXPECT_TRUE(fs::exists(dir_ / "dump" / "patterns" / "000.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "dump" / "patterns" / "001.bin"));
  EXPECT_GT(fs::file_size(dir_ / "ports.txt"), 0u);

  // The same module without its samples: the load still succeeds but takes no card memory.
  ASSERT_EQ(run(module.string() + " --dump " + (dir_ / "plain").string() + " --no-samples"), 0);
  EXPECT_EQ(readJson(dir_ / "plain" / "result.json")["cardMemoryUsed"], 0);
}

// Exit code 2 stands for a bad command line, 1 for a module that could not be loaded.
TEST_F(S3mInspect, RefusesBadArgumentsAndFiles) {
  EXPECT_EQ(run("--help >/dev/null"), 0);
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run((dir_ / "missing.s3m").string() + " --dump " + (dir_ / "d").string()), 1);
  std::ofstream(dir_ / "empty.s3m").close();
  EXPECT_EQ(run((dir_ / "empty.s3m").string() + " --dump " + (dir_ / "e").string()), 1);
  // A failed load still writes result.json, so the reason can be read from the dump.
  EXPECT_EQ(readJson(dir_ / "e" / "result.json")["loadResult"], 4);
}

TEST_F(S3mInspect, DumpsEveryCachedModuleCompletely) {
  const auto modules = test::cachedModules();
  if (modules.empty()) {
    GTEST_SKIP() << "no cached modules: run scripts/fetch-modules.sh (or set SHOW_MODULES_DIR)";
  }
  // Dumps are numbered instead of named after their modules, so two modules of the same name
  // cannot share a directory.
  int n = 0;
  for (const auto& path : modules) {
    SCOPED_TRACE(path.string());
    const fs::path dump = dir_ / std::to_string(n++);
    ASSERT_EQ(run(path.string() + " --dump " + dump.string()), 0);
    expectCompleteDump(dump);
    EXPECT_EQ(readJson(dump / "result.json")["loadResult"], 0);
  }
}

}  // namespace
