// What every program of the project does alike: --version, --help without
// placeholder words, one form for a usage error, and "-" for standard input
// and output where a stream can stand for a file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/player/s3m_builder.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the built programs as separate processes, with their files in a temporary folder. Tests put
// input there with write(), start a program through run() and compare its exit code and both
// outputs. Each run overwrites the files out and err, so their text is copied into the Outcome at
// once.
class Conventions : public ::testing::Test {
 protected:
  static std::string tool(const std::string& name) {
    const char* binaries = std::getenv("SHOW_BINARY_DIR");
    return (fs::path(binaries ? binaries : ".") / "bin" / name).string();
  }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  // A file that cannot be opened reads as an empty string, with no error.
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so a program started next finds
    // all the bytes.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  // Runs "NAME ARGUMENTS" with standard input from the file `in` (or
  // nothing), standard output and standard error each into a file.
  Outcome run(const std::string& name, const std::string& arguments, const std::string& in = "") {
    // Without an input file, /dev/null gives an immediate end of file, so a program that reads
    // standard input does not wait for a terminal.
    const std::string command = tool(name) + " " + arguments + " <" +
                                (in.empty() ? std::string("/dev/null") : path(in)) + " >" +
                                path("out") + " 2>" + path("err");
    const int status = std::system(command.c_str());
    // system() returns a wait status, which has to be taken apart before it can be compared with
    // an exit code such as 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("out"), read("err")};
  }

  // A small module: one looped note for a few rows, then the song wraps.
  std::string module() {
    test::S3mSong song;
    test::S3mInstrument sample;
    for (int i = 0; i < 256; ++i) sample.data.push_back(static_cast<std::uint8_t>(i));
    sample.loop = true;
    sample.loopEnd = 256;
    song.instruments = {sample};
    std::vector<test::S3mRow> rows(8);
    rows[0] = {{0, 0x40, 1, 64}};
    // Row 7 carries only command C, the pattern break of S3M, so the song does not play on through
    // a full 64-row pattern.
    rows[7] = {{0, -1, 0, -1, 'C', 0}};
    song.patterns = {test::packS3mPattern(rows)};
    const std::vector<std::uint8_t> bytes = song.build();
    write("song.s3m", std::string(bytes.begin(), bytes.end()));
    return "song.s3m";
  }

  platform::TemporaryFolder dir_;
};

const std::vector<std::string> programs = {"demo",      "qzk",      "s3mplay",   "s3m-inspect",
                                           "s3m-trace", "demo-lab", "songmaker", "picmaker"};

TEST_F(Conventions, VersionHelpAndUsageErrors) {
  // Matches for example "qzk 1.0.2 (commit 0a1b2c+dirty)" and a line end. Other program names fit
  // too, so the prefix check below ties the line to the program being run.
  const std::regex version(R"(^[a-z0-9-]+ \d+\.\d+\.\d+ \(commit [0-9a-f+a-z]+\)\n$)");
  const std::regex placeholder(R"(\b(TEXT|INT|UINT|FLOAT|NUMBER)\b)");
  for (const std::string& name : programs) {
    SCOPED_TRACE(name);
    const Outcome shown = run(name, "--version");
    EXPECT_EQ(shown.code, 0);
    EXPECT_TRUE(std::regex_match(shown.out, version)) << shown.out;
    EXPECT_EQ(shown.out.rfind(name + " ", 0), 0u) << shown.out;

    const Outcome help = run(name, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: " + name + " "), std::string::npos) << help.out;
    EXPECT_FALSE(std::regex_search(help.out, placeholder)) << help.out;

    const Outcome bad = run(name, "--no-such-option");
    EXPECT_EQ(bad.code, 2);
    // A name can go into the pattern unescaped because the names consist of letters, digits and
    // hyphens. [^\n]+ keeps the message on a single line.
    EXPECT_TRUE(std::regex_match(bad.err, std::regex("^" + name + ": [^\n]+ \\(see --help\\)\n$")))
        << bad.err;
    EXPECT_EQ(bad.out, "");
  }
}

TEST_F(Conventions, CommandsHelpAndTheirErrors) {
  const std::regex placeholder(R"(\b(TEXT|INT|UINT|FLOAT|NUMBER)\b)");
  const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"qzk", {"pack", "unpack", "read", "info", "test"}},
      {"demo-lab", {"init", "scenes", "scene", "step"}},
  };
  for (const auto& [name, subcommands] : commands) {
    const Outcome none = run(name, "");
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err.rfind(name + ": a command is required: ", 0), 0u) << none.err;
    for (const std::string& command : subcommands) {
      SCOPED_TRACE(name + " " + command);
      const Outcome help = run(name, command + " --help");
      EXPECT_EQ(help.code, 0);
      EXPECT_FALSE(std::regex_search(help.out, placeholder)) << help.out;
    }
  }
  // Numbers out of range are said plainly.
  write("any.qzk", "");
  EXPECT_EQ(run("qzk", "read " + path("any.qzk") + " 0 70000 " + path("o")).err,
            "qzk: COUNT: 70000 is not a whole number from 0 to 65535 (see --help)\n");
  EXPECT_EQ(run("demo-lab", "step 22 --state a --script b --out c").code, 2);
}

TEST_F(Conventions, DashReadsStandardInputAndWritesStandardOutput) {
  std::string plain;
  // The text repeats every 41 lines, or 277 bytes, and comes to 20263 bytes in all, the size that
  // info must report.
  for (int i = 0; i < 3000; ++i) plain += "row " + std::to_string(i % 41) + "\n";
  write("plain.txt", plain);

  ASSERT_EQ(run("qzk", "pack - " + path("a.qzk"), "plain.txt").code, 0);
  const Outcome unpacked = run("qzk", "unpack " + path("a.qzk") + " -");
  EXPECT_EQ(unpacked.code, 0);
  EXPECT_EQ(unpacked.out, plain);

  ASSERT_EQ(run("qzk", "pack - -", "plain.txt").code, 0);
  // The archive is taken from the file out, which still holds what the run above wrote; another
  // run in between would replace it.
  write("b.qzk", read("out"));
  EXPECT_EQ(read("b.qzk"), read("a.qzk"));
  EXPECT_EQ(run("qzk", "unpack - -", "b.qzk").out, plain);
  EXPECT_EQ(run("qzk", "info -", "b.qzk").out,
            "signature=OK version=10 size=" + std::to_string(plain.size()) + "\n");

  // With the bytes on standard output, read's line goes to standard error.
  const Outcome part = run("qzk", "read " + path("a.qzk") + " 4 10 -");
  // Offset 4 is the 0 of the first line, so the ten bytes are "0", a line end, "row 1", a line end
  // and "ro".
  EXPECT_EQ(part.out, plain.substr(4, 10));
  EXPECT_EQ(part.err, "error=0 read=10\n");

  const std::string song = module();
  // Into a pipe the header has the sizes of a stream; into a file, the real ones.
  const std::string piped = tool("s3mplay") + " - --wav - <" + path(song) + " 2>" + path("err") +
                            " | cat >" + path("piped.wav");
  ASSERT_EQ(std::system(piped.c_str()), 0) << read("err");
  const std::string streamed = read("piped.wav");
  // The header takes 44 bytes, so a longer output has samples, and the substr calls on it below
  // stay in range.
  ASSERT_GT(streamed.size(), 44u);
  EXPECT_EQ(streamed.substr(0, 4), "RIFF");
  EXPECT_EQ(streamed.substr(40, 4), std::string(4, '\xff'));
  EXPECT_NE(read("err").find("standard output: "), std::string::npos) << read("err");
  const Outcome wav = run("s3mplay", "- --wav -", song);
  ASSERT_EQ(wav.code, 0) << wav.err;
  EXPECT_EQ(wav.out.substr(44), streamed.substr(44));
  // Bytes 40 to 43 hold the data size, lowest byte first: 00 10 00 00 is 4096. Each char is made
  // unsigned before the shift, or a byte from 0x80 up could spread its sign over the higher bits.
  const std::uint32_t dataBytes =
      static_cast<std::uint8_t>(wav.out[40]) | static_cast<std::uint8_t>(wav.out[41]) << 8 |
      static_cast<std::uint8_t>(wav.out[42]) << 16 |
      static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav.out[43])) << 24;
  EXPECT_EQ(dataBytes, wav.out.size() - 44);

  const Outcome trace = run("s3m-trace", "- --ticks 3", song);
  EXPECT_EQ(trace.code, 0) << trace.err;
  EXPECT_EQ(std::count(trace.out.begin(), trace.out.end(), '\n'), 4);

  EXPECT_EQ(run("s3m-inspect", "- --dump " + path("dump"), song).code, 0);
  EXPECT_TRUE(fs::exists(path("dump/header.json")));

  // Where a stream cannot stand for a file, "-" is refused as a usage error.
  for (const auto& [name, arguments] : std::vector<std::pair<std::string, std::string>>{
           {"s3mplay", "- - --wav " + path("x.wav")},
           {"s3mplay", "- --wav-dir " + path("wavs")},
           {"qzk", "pack - --out-dir " + path("packed")},
           {"demo", "--record -"},
           {"demo", "--frames -"},
       }) {
    // A real song is on standard input in each case, so exit code 2 comes from the arguments and
    // not from empty input.
    const Outcome refused = run(name, arguments, song);
    EXPECT_EQ(refused.code, 2) << name << " " << arguments;
    EXPECT_NE(refused.err.find("(see --help)"), std::string::npos) << refused.err;
  }
}

}  // namespace
