// s3m-trace, s3mplay and s3m-inspect as programs: their command lines, exit
// codes and output, and a stored trace of a song that runs most effect commands (a
// change in any of them shows as a changed line). SHOW_UPDATE_GOLDEN=1
// writes the stored trace anew.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/player/replay/replay_fixture.h"
#include "tests/player/s3m_builder.h"

namespace test {
namespace {

namespace fs = std::filesystem;

fs::path binDir() {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  return fs::path(binary ? binary : ".") / "bin";
}

fs::path goldenDir() {
  const char* source = std::getenv("SHOW_SOURCE_DIR");
  return fs::path(source ? source : ".") / "tests" / "player" / "replay" / "golden";
}

// A file that cannot be opened reads as an empty string, so callers check for that where it
// matters.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A song of eight channels that runs the effect commands across three
// patterns, with a tempo change, a loop, a break and a jump back.
S3mSong effectsSong() {
  std::vector<S3mRow> a(64), b(64), c(64);
  // A cell is channel, note, instrument, volume, command letter and parameter. A note or volume of
  // -1 and an instrument of 0 mean none; note 0x47 is semitone 7 of octave 4. Rows not named here
  // stay empty.
  a[0] = {{0, 0x40, 1, 48, 'H', 0x46}, {1, 0x32, 2, -1, 'J', 0x37},
          {2, 0x50, 1, 40, 'R', 0x58}, {3, 0x44, 2, 64, 'D', 0x02},
          {4, 0x47, 1, -1, 'Q', 0x43}, {5, 0x30, 2, 20, 'I', 0x21},
          {6, 0x52, 1, -1, 'X', 0x20}, {7, 0x40, 3}};
  // S B0 on channel 7 marks the loop's start and S B1 on row 4 its end, so rows 2 to 4 play twice.
  a[2] = {{0, -1, 0, -1, 'U', 0x28}, {3, 0x47, 0, -1, 'G', 0x08}, {7, -1, 0, -1, 'S', 0xB0}};
  a[4] = {{1, 0x44, 0, -1, 'F', 0x04},
          {2, 0x45, 1, -1, 'S', 0xC2},
          {3, -1, 0, -1, 'L', 0x03},
          {7, -1, 0, -1, 'S', 0xB1}};
  a[5] = {{0, 0x4B, 1, -1, 'S', 0xD2}, {5, -1, 0, -1, 'E', 0xF3}, {6, 0x47, 1, 30, 'O', 0x02}};
  // The break C 04 enters the next pattern at row 4, which is why b has no cells above that row.
  a[7] = {{1, -1, 0, -1, 'K', 0x20},
          {4, 0x40, 0, -1, 'T', 0x60},
          {6, -1, 0, -1, 'V', 0x30},
          {7, -1, 0, -1, 'C', 0x04}};
  b[4] = {{0, 0x60, 1, 64, 'F', 0xE4}, {2, 0x2B, 2, -1, 'E', 0x08}, {3, 0x40, 1, -1, 'S', 0xE1}};
  b[6] = {{1, 0xFE, 0}, {4, -1, 0, -1, 'A', 0x02}, {5, 0x41, 1, 10, 'D', 0xF2}};
  // B 02 jumps to order 2, which songOf() gives to pattern c.
  b[8] = {{0, -1, 0, -1, 'D', 0x1F}, {6, 0x70, 2, -1, 'S', 0x2A}, {7, -1, 0, -1, 'B', 0x02}};
  c[0] = {{0, 0x40, 3, -1, 'J', 0x00}, {1, 0x43, 1, 33}, {2, -1, 0, 12}};
  // B 00 goes back to the first order, so the song does not run out before the trace has its
  // ticks.
  c[3] = {{0, -1, 0, -1, 'A', 0x04}, {7, -1, 0, -1, 'B', 0x00}};
  S3mInstrument looped = sawSample(3000, 8363, 50);
  looped.loop = true;
  looped.loopStart = 1000;
  looped.loopEnd = 3000;
  S3mSong song = songOf({a, b, c}, {sawSample(2000, 8363, 64), looped, sawSample(500, 22050, 40)});
  song.speed = 3;
  song.tempo = 150;
  return song;
}

class ReplayTools : public ::testing::Test {
 protected:
  ReplayTools() {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("replay-tools-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~ReplayTools() override { fs::remove_all(dir_); }

  fs::path writeSong(const S3mSong& song, const std::string& name = "song.s3m") {
    const auto bytes = song.build();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a tool opens it.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return dir_ / name;
  }

  // Runs a tool; stdout lands in out.txt.
  int run(const std::string& tool, const std::string& arguments) {
    // Both output files are overwritten by each run, so out() and err() tell of the latest run
    // only.
    const std::string command = (binDir() / tool).string() + " " + arguments + " >" +
                                (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
    const int status = std::system(command.c_str());
    // system() gives a wait status, not an exit code. Anything but a normal exit becomes -1, which
    // no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out() const { return readText(dir_ / "out.txt"); }
  std::string err() const { return readText(dir_ / "err.txt"); }

  fs::path dir_;
};

TEST_F(ReplayTools, TheTraceOfTheEffectsSongIsAsStored) {
  const fs::path song = writeSong(effectsSong());
  ASSERT_EQ(run("s3m-trace", song.string() + " --ticks 400"), 0) << err();
  const fs::path golden = goldenDir() / "effects_trace.csv";
  // The new trace is written and closed before it is read back below, so an updating run compares
  // the output with itself.
  if (std::getenv("SHOW_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << out();
  const std::string expected = readText(golden);
  // Without this a missing stored trace would read as empty, and the loop below would compare
  // nothing.
  ASSERT_FALSE(expected.empty()) << golden;
  std::istringstream want(expected), got(out());
  std::string wantLine, gotLine;
  int line = 0;
  while (std::getline(want, wantLine)) {
    ++line;
    // Going line by line names the first difference; a trace that is too short fails here, one
    // that is too long after the loop.
    ASSERT_TRUE(std::getline(got, gotLine)) << "the trace ends at line " << line;
    ASSERT_EQ(gotLine, wantLine) << "line " << line;
  }
  EXPECT_FALSE(std::getline(got, gotLine)) << "more lines than stored";
}

TEST_F(ReplayTools, TraceHeaderAndColumns) {
  const fs::path song = writeSong(songOf({{{{0, 0x40, 1, 40}, {1, 0x50, 1}}}}));
  // Seven ticks are the fewest that include the first row and one line after it, since row 0 is
  // read on tick 6.
  ASSERT_EQ(run("s3m-trace", song.string() + " --ticks 7 --start 48,36,0"), 0) << err();
  std::istringstream lines(out());
  std::string header, line;
  std::getline(lines, header);
  EXPECT_EQ(header,
            "tick,interrupts,order,row,speed,tempo,globalVolume,loopCount,"
            "p0,f0,fc0,v0,vi0,pan0,lv0,p1,f1,fc1,v1,vi1,pan1,lv1");
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    line.clear();
  }
  EXPECT_EQ(count, 7);
  // Tick 6 reads row 0 (speed 6); on the PC timer its update comes 5 interrupts later.
  std::istringstream again(out());
  // Seven reads: the header at i = 0, then ticks 1 to 6, so the line left over is that of tick 6.
  for (int i = 0; i <= 6; ++i) std::getline(again, line);
  EXPECT_EQ(line.substr(0, 2), "6,");
  // These are channel 0's columns from p0 to lv0: period 1712, frequency 194 twice, volume 40,
  // volume index 40 * 256 / 64 = 160, pan 92 and level 40.
  EXPECT_NE(line.find(",1712,194,194,40,160,92,40,"), std::string::npos) << line;
}

// Without a length the trace ends with the song: the last tick before the
// replay counts a wrap. --rows N ends before the tick that shows a row N + 1.
TEST_F(ReplayTools, TraceLengthsByDefaultTicksAndRows) {
  std::vector<S3mRow> rows(4);
  rows[3] = {{0, -1, 0, -1, 'C', 0}};
  S3mSong four = songOf({rows});
  four.speed = 3;
  const fs::path song = writeSong(four);
  const auto lines = [this] {
    std::vector<std::string> all;
    std::istringstream text(out());
    std::string line;
    std::getline(text, line);
    while (std::getline(text, line)) all.push_back(line);
    return all;
  };
  const auto field = [](const std::string& line, int n) {
    std::istringstream cells(line);
    std::string cell;
    for (int i = 0; i <= n; ++i) std::getline(cells, cell, ',');
    return cell;
  };
  ASSERT_EQ(run("s3m-trace", song.string() + " --ticks 40"), 0) << err();
  const std::vector<std::string> many = lines();
  std::size_t wrap = 0;
  while (wrap < many.size() && field(many[wrap], 7) == "0") ++wrap;
  ASSERT_GT(wrap, 6u);
  ASSERT_LT(wrap, many.size());

  ASSERT_EQ(run("s3m-trace", song.string()), 0) << err();
  EXPECT_EQ(lines(), std::vector<std::string>(many.begin(), many.begin() + wrap));

  ASSERT_EQ(run("s3m-trace", song.string() + " --rows 2"), 0);
  const std::vector<std::string> two = lines();
  std::set<std::string> shown;
  for (const std::string& line : two) shown.insert(field(line, 2) + "," + field(line, 3));
  EXPECT_EQ(shown.size(), 2u);
  ASSERT_LT(two.size(), many.size());
  EXPECT_EQ(shown.count(field(many[two.size()], 2) + "," + field(many[two.size()], 3)), 0u);
}

TEST_F(ReplayTools, BadArgumentsAndBadFiles) {
  const fs::path song = writeSong(songOf({{}}));
  EXPECT_EQ(run("s3m-trace", "--help"), 0);
  EXPECT_EQ(run("s3mplay", "--help"), 0);
  EXPECT_EQ(run("s3m-trace", song.string() + " --ticks 5 --rows 2"), 2);
  EXPECT_EQ(run("s3m-trace", song.string() + " --ticks 5 --start 1,2"), 2);
  EXPECT_EQ(run("s3m-trace", song.string() + " --ticks 5 --start 1,2,256"), 2);
  EXPECT_EQ(run("s3mplay", song.string() + " --seconds -1"), 2);
  EXPECT_EQ(run("s3m-trace", song.string() + " --ticks 0"), 2);
  EXPECT_LT(err().size(), 200u) << err();
  EXPECT_EQ(run("s3m-trace", (dir_ / "missing.s3m").string() + " --ticks 5"), 1);
  EXPECT_EQ(run("s3mplay", (dir_ / "missing.s3m").string() + " --wav x.wav"), 1);
  std::ofstream(dir_ / "text.s3m") << "not a module";
  EXPECT_EQ(run("s3m-trace", (dir_ / "text.s3m").string() + " --ticks 5"), 1);
  EXPECT_NE(err().find("Unknown module format"), std::string::npos) << err();
}

// A module packed in the show's data format reads as the plain one in every
// tool, through the show's own decoder; one that does not unpack is said.
TEST_F(ReplayTools, PackedModulesReadAsPlainOnesInEveryTool) {
  const std::string plain = writeSong(effectsSong()).string();
  const std::string packed = (dir_ / "song.qzk").string();
  ASSERT_EQ(run("qzk", "pack " + plain + " " + packed), 0) << err();
  std::string outputs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string song = i == 0 ? plain : packed, at = (dir_ / std::to_string(i)).string();
    ASSERT_EQ(run("s3m-trace", song + " --ticks 300"), 0) << err();
    outputs[i] = out();
    ASSERT_EQ(run("s3mplay", song + " --seconds 1 --wav " + at + ".wav"), 0) << err();
    ASSERT_EQ(run("s3m-inspect", song + " --dump " + at), 0) << err();
    for (const char* file : {".wav", "/header.json", "/result.json", "/card.bin"}) {
      outputs[i] += readText(at + file);
    }
  }
  EXPECT_GT(outputs[0].size(), 100'000u);
  EXPECT_TRUE(outputs[0] == outputs[1]);

  std::string bytes = readText(packed);
  bytes[3] = 9;  // another version of the format
  std::ofstream(packed, std::ios::binary) << bytes;
  const std::string wav = (dir_ / "bad.wav").string();
  for (const std::string& command :
       {"s3m-trace " + packed + " --ticks 5", "s3mplay " + packed + " --wav " + wav,
        "s3m-inspect " + packed + " --dump " + wav}) {
    const std::string tool = command.substr(0, command.find(' '));
    EXPECT_EQ(run(tool, command.substr(tool.size())), 1) << command;
    EXPECT_NE(err().find(tool + ": " + packed + ": the packed file does not unpack"),
              std::string::npos)
        << err();
  }
  EXPECT_FALSE(fs::exists(wav));
}

// A module of another format, or a song whose order list holds no pattern,
// has nothing to play: the tools that play say so, exit with 1 and write
// nothing; s3m-inspect refuses the other format as s3mplay does.
TEST_F(ReplayTools, SongsWithNothingToPlayAreRefused) {
  std::string mod(1084, '\0');
  mod.replace(1080, 4, "M.K.");
  std::ofstream(dir_ / "song.mod", std::ios::binary) << mod;
  S3mSong markers = songOf({{}});
  markers.orders = {254, 255};
  const std::string noOrders = writeSong(markers, "markers.s3m").string();
  const std::string other = (dir_ / "song.mod").string(), wav = (dir_ / "out.wav").string();
  struct Case {
    std::string file, problem;
  };
  for (const Case& c :
       {Case{other, "not an S3M module, nothing to play"}, Case{noOrders, "no orders to play"}}) {
    EXPECT_EQ(run("s3mplay", c.file + " --wav " + wav), 1);
    EXPECT_EQ(err(), "s3mplay: " + c.file + ": " + c.problem + "\n");
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_EQ(run("s3m-trace", c.file + " --ticks 5"), 1);
    EXPECT_EQ(err(), "s3m-trace: " + c.file + ": " + c.problem + "\n");
  }
  EXPECT_EQ(run("s3m-inspect", other + " --dump " + (dir_ / "mod").string()), 1);
  EXPECT_EQ(err(), "s3m-inspect: " + other + ": not an S3M module, nothing to play\n");
  EXPECT_FALSE(fs::exists(dir_ / "mod"));
  // The inspector still shows what the loader made of an empty order list.
  EXPECT_EQ(run("s3m-inspect", noOrders + " --dump " + (dir_ / "markers").string()), 0) << err();
  EXPECT_NE(readText(dir_ / "markers" / "header.json").find("\"orderCount\": 0"),
            std::string::npos);
}

TEST_F(ReplayTools, WithoutACardTheToolsEndAndSaySo) {
  S3mSong one = songOf({{{{0, 0x40, 1, 40}}}});
  one.speed = 1;
  const fs::path song = writeSong(one);
  const std::string noCard = " --ultrasnd 200,1,1,5,5";
  const std::string notice = "no sound card is configured: ULTRASND=200,1,1,5,5 names no port";
  // A missing card is no error: the exit code is 0 and the notice goes to stderr, so the trace on
  // stdout stays clean.
  ASSERT_EQ(run("s3m-trace", song.string() + " --ticks 3" + noCard), 0);
  const std::string trace = out();
  // The header and one line for each of the three ticks.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 4);
  EXPECT_NE(err().find("s3m-trace: " + notice), std::string::npos) << err();
  const fs::path wav = dir_ / "silent.wav";
  ASSERT_EQ(run("s3mplay", song.string() + " --wav " + wav.string() + noCard), 0);
  EXPECT_NE(err().find("s3mplay: " + notice), std::string::npos) << err();
  // The song ends where it wraps, as with the card.
  EXPECT_NEAR(static_cast<double>(fs::file_size(wav) - 44) / 4 / 44100, 1.30, 0.01);
}

// The card's IRQ 2 (the AT's IRQ 9, passed on to INT 0Ah) plays; an IRQ the
// card cannot raise plays on the PC's timer and says so.
TEST_F(ReplayTools, EveryCardInterruptSettingPlaysTheSong) {
  struct Case {
    const char* ultrasnd;
    const char* notice;  // nullptr: none
  };
  const Case cases[] = {
      {"220,1,1,2,2", nullptr},
      {"220,1,1,9,9", "s3mplay: the sound card cannot interrupt: ULTRASND=220,1,1,9,9 names IRQ 9"},
  };
  const fs::path song = writeSong(songOf({{{{0, 0x40, 1, 64}}}}));
  for (const Case& c : cases) {
    const fs::path wav = dir_ / "irq.wav";
    ASSERT_EQ(run("s3mplay", song.string() + " --wav " + wav.string() + " --seconds 1 --ultrasnd " +
                                 c.ultrasnd),
              0)
        << err();
    if (c.notice) {
      EXPECT_NE(err().find(c.notice), std::string::npos) << err();
    } else {
      EXPECT_EQ(err().find("cannot interrupt"), std::string::npos) << err();
    }
    const std::string bytes = readText(wav);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_NE(bytes.find_first_not_of('\0', 44), std::string::npos) << c.ultrasnd << ": silent";
  }
}

// A module that is no regular file is named for what it is, not "no such file".
TEST_F(ReplayTools, AModuleThatIsNoRegularFileIsSaidToBeWhatItIs) {
  fs::create_directory(dir_ / "folder.s3m");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.s3m").c_str(), 0600), 0);
  struct Input {
    std::string path;
    const char* problem;
  };
  const Input inputs[] = {
      {(dir_ / "folder.s3m").string(), "is a folder, not a file"},
      {(dir_ / "fifo.s3m").string(), "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {(dir_ / "missing.s3m").string(), "no such file"},
  };
  for (const Input& in : inputs) {
    for (const std::string tool : {"s3m-trace", "s3mplay", "s3m-inspect"}) {
      const std::string more = tool == "s3m-trace" ? " --ticks 5"
                               : tool == "s3mplay" ? " --wav " + (dir_ / "x.wav").string()
                                                   : " --dump " + (dir_ / "dump").string();
      EXPECT_EQ(run(tool, in.path + more), 1) << tool << " " << in.path;
      EXPECT_EQ(err(), tool + ": " + in.path + ": " + in.problem + "\n");
    }
  }
}

TEST_F(ReplayTools, WavRenderLastsUntilTheSongWrapsOrTheSecondsAsked) {
  S3mSong one = songOf({{{{0, 0x40, 1, 40}}}});
  one.speed = 1;  // 64 rows at 50 ticks a second: 1.28 s, and 20 ms before the first row
  const fs::path song = writeSong(one);
  const fs::path wav = dir_ / "out.wav";
  ASSERT_EQ(run("s3mplay", song.string() + " --wav " + wav.string()), 0) << err();
  const std::string bytes = readText(wav);
  // The checks below read the header and subtract its 44 bytes from an unsigned size, which would
  // wrap for a shorter file.
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  std::uint32_t rate = 0;
  // The sample rate is at byte 24 of a WAV header, low byte first; it is copied as it stands,
  // which suits a little-endian host.
  std::memcpy(&rate, bytes.data() + 24, 4);
  EXPECT_EQ(rate, 44100u);
  // After the header a frame takes 4 bytes, two channels of 16 bits. 1.30 s is 57330 frames or
  // 229320 bytes, and the tolerance of 0.01 s is half a tick.
  const double seconds = static_cast<double>(bytes.size() - 44) / 4 / 44100;
  EXPECT_NEAR(seconds, 1.30, 0.01);

  // The limit is shorter than the song, so it decides the length: 0.5 s is 22050 frames. The same
  // file is written again.
  ASSERT_EQ(run("s3mplay", song.string() + " --wav " + wav.string() + " --seconds 0.5"), 0);
  EXPECT_NEAR(static_cast<double>(readText(wav).size() - 44) / 4 / 44100, 0.5, 0.001);
}

TEST_F(ReplayTools, PortLogsOfTheReplay) {
  const fs::path song = writeSong(songOf({{{{0, 0x40, 1, 40}}}}));
  const fs::path log = dir_ / "ports.txt";
  for (const std::string tool : {"s3m-trace", "s3mplay"}) {
    // Each tool needs its own way to end: s3m-trace must be given a number of ticks, while s3mplay
    // renders a short piece.
    const std::string more = tool == "s3m-trace"
                                 ? " --ticks 10"
                                 : " --wav " + (dir_ / "x.wav").string() + " --seconds 0.3";
    ASSERT_EQ(run(tool, song.string() + more + " --port-log " + log.string()), 0) << err();
    const std::string text = readText(log);
    // The replay's start: the mix control with the IRQ latch selected.
    EXPECT_NE(text.find("W8 0x220 0x49\nW8 0x22b 0x2\n"), std::string::npos) << tool;
    // Timer 1 acknowledged in the interrupt.
    EXPECT_NE(text.find("R8 0x226 0x4\n"), std::string::npos) << tool;
  }
}

// No sound device here: s3mplay says so and plays on the host's clock.
TEST_F(ReplayTools, LivePlayShowsTheSongNameOrderRowAndLevels) {
  const fs::path song = writeSong(songOf({{{{0, 0x40, 1, 64}, {1, 0x40, 1, 64}}}}));
  // Without --wav the song is played live, so the limit also keeps the test short.
  ASSERT_EQ(run("s3mplay", song.string() + " --seconds 0.3"), 0) << err();
  EXPECT_NE(out().find("test song"), std::string::npos) << out();
  // One pattern makes one order, shown as 0/1. The row number is left out of the match because it
  // depends on when the display was drawn.
  EXPECT_NE(out().find("order   0/1   row "), std::string::npos) << out();
}

}  // namespace
}  // namespace test
