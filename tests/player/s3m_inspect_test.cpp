/*
 * Runs the built s3m-inspect binary as a child process and judges it by its exit status, the files
 * it dumps and the text or JSON it prints. The fixture gives a test a temporary folder for its
 * modules, dumps and captured output, and removes it afterwards. Songs come from the S3M builder
 * or from the cached real modules, and both kinds of dump go through the same cross-check of
 * header, result and binary files.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/player/real_modules.h"
#include "tests/player/s3m_builder.h"

namespace {

namespace fs = std::filesystem;

fs::path tool() {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  return fs::path(binary ? binary : ".") / "bin" / "s3m-inspect";
}

// The arguments pass through a shell, so callers may add redirections or quotes of their own; the
// tool's stderr is dropped.
int run(const std::string& arguments) {
  const std::string command = tool().string() + " " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked. A child that
  // did not exit normally, or a failed call, gives -1, which matches no code the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A missing or malformed file makes parse throw, which fails the calling test, so callers need no
// check of their own.
nlohmann::json readJson(const fs::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

class S3mInspect : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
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
      // EXPECT rather than ASSERT, so one run lists all the missing keys.
      EXPECT_TRUE(header.contains(key)) << key;
    }
    EXPECT_EQ(header["orders"].size(), header["orderCount"].get<std::size_t>());
    // The title field of an S3M header is 28 bytes, at two hex digits a byte.
    EXPECT_EQ(header["nameHex"].get<std::string>().size(), 56u);
    // Summing the whole folder catches a stray pattern file as well as a missing or cut one.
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
  s.patterns.push_back(std::vector<std::uint8_t>(13000, 0));  // dropped: no file
  test::S3mInstrument sample;
  sample.data.assign(100, 0x81);
  s.instruments = {sample};
  const auto bytes = s.build();
  const fs::path module = dir_ / "built.s3m";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // tool opens the file.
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
  // 100 sample bytes and the one fix-up byte behind them. The setting 220,0,0,5,5 has no DMA
  // channel, so programmed I/O uploads the sample and nothing is rounded up.
  EXPECT_EQ(result["cardMemoryUsed"], 101);
  EXPECT_TRUE(fs::exists(dir_ / "dump" / "patterns" / "000.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "dump" / "patterns" / "001.bin"));
  EXPECT_GT(fs::file_size(dir_ / "ports.txt"), 0u);

  // A fresh folder, so that no file of the first dump can pass for one of this run.
  ASSERT_EQ(run(module.string() + " --dump " + (dir_ / "plain").string() + " --no-samples"), 0);
  EXPECT_EQ(readJson(dir_ / "plain" / "result.json")["cardMemoryUsed"], 0);
}

// Without --dump: the song as a person reads it, its length from the replay.
TEST_F(S3mInspect, SummarizesTheSongAndTimesItByTheReplay) {
  test::S3mSong s;
  s.name = "summed up";
  s.orders = {0, 0};
  s.patterns.push_back(test::packS3mPattern({{test::S3mEntry{0, 0x40, 1, 64}}}));
  test::S3mInstrument looped;
  looped.name = "loop";
  looped.data.assign(1000, 0x90);
  looped.loop = true;
  looped.loopStart = 200;
  looped.loopEnd = 900;
  test::S3mInstrument plain;
  plain.name = "plain";
  plain.data.assign(300, 0x70);
  s.instruments = {looped, plain};
  const auto bytes = s.build();
  const fs::path module = dir_ / "summed.s3m";
  std::ofstream(module, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  const fs::path text = dir_ / "summary.txt";
  ASSERT_EQ(run(module.string() + " >" + text.string()), 0);
  std::ifstream in(text);
  const std::string summary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Speed, tempo, volume and tracker version (0x1320, shown as 3.20) are the builder's defaults.
  // Both orders name pattern 0, hence two orders but one pattern played.
  for (const char* line :
       {"  title     \"summed up\"\n", "  format    S3M, made with Scream Tracker 3.20\n",
        "  orders    2, playing 1 of the file's 1 patterns\n",
        "  start     speed 6, tempo 125, global volume 64\n", "loop 200 to 900 (forward)",
        "no loop"}) {
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
  }

  const fs::path json = dir_ / "summary.json";
  ASSERT_EQ(run(module.string() + " --json >" + json.string()), 0);
  const auto summed = readJson(json);
  // Two passes of 64 rows, six ticks each, 50 ticks a second: 15.36 s, to
  // within a row (the replay counts the wrap when it has fetched the row after).
  EXPECT_NEAR(summed["seconds"].get<double>(), 15.36, 0.13);
  ASSERT_EQ(summed["samples"].size(), 2u);
  // The full length of the data, not the loop end at 900.
  EXPECT_EQ(summed["samples"][0]["length"], 1000);
  EXPECT_EQ(summed["samples"][0]["loop"], "forward");
  EXPECT_EQ(summed["samples"][1]["loop"], "none");
  EXPECT_EQ(summed["channelsUsed"], 1);
}

// Exit status 0 is for help, 2 for unusable arguments and 1 for a module that cannot be opened or
// loaded.
TEST_F(S3mInspect, RefusesBadArgumentsAndFiles) {
  EXPECT_EQ(run("--help >/dev/null"), 0);
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run((dir_ / "missing.s3m").string() + " --dump " + (dir_ / "d").string()), 1);
  std::ofstream(dir_ / "empty.s3m").close();
  EXPECT_EQ(run((dir_ / "empty.s3m").string() + " --dump " + (dir_ / "e").string()), 1);
  // A failed load still leaves a result.json that carries the load's error code.
  EXPECT_EQ(readJson(dir_ / "e" / "result.json")["loadResult"], 4);
  // An empty folder name is refused, not taken as the current folder.
  EXPECT_EQ(run((dir_ / "empty.s3m").string() + " --dump ''"), 2);
  // The child inherits this process's current folder, so a dump to an empty name would have landed
  // here.
  EXPECT_FALSE(fs::exists("result.json"));
}

TEST_F(S3mInspect, DumpsEveryCachedModuleCompletely) {
  const auto modules = test::cachedModules();
  if (modules.empty()) {
    GTEST_SKIP() << "no cached modules: run scripts/fetch-modules.sh (or set SHOW_MODULES_DIR)";
  }
  int n = 0;
  for (const auto& path : modules) {
    SCOPED_TRACE(path.string());
    // Numbered folders keep modules of the same file name apart.
    const fs::path dump = dir_ / std::to_string(n++);
    // ASSERT, because the checks below read files that a failed run may not have written.
    ASSERT_EQ(run(path.string() + " --dump " + dump.string()), 0);
    expectCompleteDump(dump);
    EXPECT_EQ(readJson(dump / "result.json")["loadResult"], 0);
  }
}

}  // namespace
