// s3mplay as a program: the WAV's rate and the pitch it keeps, several files
// in one call, its refusals, and live play with keys on a pseudo-terminal
// (SDL's dummy sound driver stands in for a sound device).
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/player/s3m_builder.h"
#include "tools/s3mplay/terminal_keys.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using replaytool::Key;
using test::S3mInstrument;
using test::S3mRow;
using test::S3mSong;

fs::path program() {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  return fs::path(binary ? binary : ".") / "bin" / "s3mplay";
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A looped sine of 32 points a cycle: C-4 at 8363 Hz sounds at 261.3 Hz.
S3mInstrument sine() {
  S3mInstrument in;
  for (int i = 0; i < 32 * 64; ++i) {
    in.data.push_back(static_cast<std::uint8_t>(
        128 + std::lround(100 * std::sin(2 * std::numbers::pi * i / 32))));
  }
  in.loop = true;
  in.loopEnd = static_cast<std::uint32_t>(in.data.size());
  return in;
}

// The sine on channel 0 from row 0, in `orders` patterns of 64 rows. A cell
// on channel 15 makes the card run 16 voices: 617400 / 16 = 38587.5 Hz.
S3mSong sineSong(const std::string& name = "sine", int orders = 1) {
  S3mSong song;
  song.name = name;
  song.masterVolume = 0x30;  // mono
  song.instruments = {sine()};
  song.orders.clear();
  for (int p = 0; p < orders; ++p) {
    std::vector<S3mRow> rows(1);
    if (p == 0) rows[0] = {{0, 0x40, 1, 64}, {15, -1, 0, 0}};
    song.patterns.push_back(test::packS3mPattern(rows));
    song.orders.push_back(static_cast<std::uint8_t>(p));
  }
  return song;
}

struct Exit {
  int code = -1;
  int signal = 0;
};

Exit exitOf(int status) {
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0};
}

class S3mplay : public ::testing::Test {
 protected:
  S3mplay() {
    dir_ = fs::temp_directory_path() / ("s3mplay-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  ~S3mplay() override { fs::remove_all(dir_); }

  fs::path writeSong(const S3mSong& song, const std::string& name) {
    const auto bytes = song.build();
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return dir_ / name;
  }

  // Runs s3mplay; its output lands in out.txt and err.txt.
  int run(const std::vector<std::string>& arguments) {
    std::string command = program().string();
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " >" + (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
    const int status = std::system(command.c_str());
    return exitOf(status).code;
  }
  std::string err() const { return readText(dir_ / "err.txt"); }

  fs::path dir_;
};

// --- WAV renders ------------------------------------------------------------------

struct Wav {
  std::uint32_t rate = 0;
  std::vector<std::int16_t> left;
};

Wav readWav(const fs::path& path) {
  const std::string bytes = readText(path);
  Wav wav;
  if (bytes.size() < 44) return wav;
  std::memcpy(&wav.rate, bytes.data() + 24, 4);
  for (std::size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    std::int16_t sample;
    std::memcpy(&sample, bytes.data() + at, 2);
    wav.left.push_back(sample);
  }
  return wav;
}

// Cycles per second from the rising zero crossings after the first 0.2 s,
// each placed between its two frames.
double pitchOf(const Wav& wav) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = wav.rate / 5; i < wav.left.size(); ++i) {
    const double a = wav.left[i - 1], b = wav.left[i];
    if (a < 0 && b >= 0) {
      last = static_cast<double>(i - 1) + a / (a - b);
      if (crossings++ == 0) first = last;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * wav.rate / (last - first);
}

TEST_F(S3mplay, ResampledRendersKeepTheCardsPitch) {
  const fs::path song = writeSong(sineSong(), "sine.s3m");
  // "--rate card" keeps the card's own rate; without --rate the WAV is at 44100 Hz.
  ASSERT_EQ(run({song, "--wav", dir_ / "card.wav", "--rate", "card", "--seconds", "2"}), 0)
      << err();
  const Wav card = readWav(dir_ / "card.wav");
  ASSERT_EQ(card.rate, 38588u);
  const double pitch = pitchOf(card);
  ASSERT_NEAR(pitch, 261.3, 5.0);  // the periods and the card's frequency steps round it

  struct Case {
    std::vector<std::string> rate;
    std::uint32_t hz;
  };
  const Case cases[] = {{{}, 44100},
                        {{"--rate", "44100"}, 44100},
                        {{"--rate", "48000"}, 48000},
                        {{"--rate", "22050"}, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    std::vector<std::string> arguments = {song, "--wav", dir_ / "out.wav", "--seconds", "2"};
    arguments.insert(arguments.end(), c.rate.begin(), c.rate.end());
    ASSERT_EQ(run(arguments), 0) << err();
    const Wav wav = readWav(dir_ / "out.wav");
    EXPECT_EQ(wav.rate, c.hz);
    EXPECT_NEAR(static_cast<double>(wav.left.size()), 2.0 * c.hz, 0.001 * c.hz);
    EXPECT_NEAR(pitchOf(wav), pitch, pitch * 0.001);
  }
}

TEST_F(S3mplay, SeveralFilesRenderIntoAFolderOneAfterAnother) {
  const fs::path a = writeSong(sineSong("first"), "a/first.s3m");
  const fs::path b = writeSong(sineSong("second"), "b/second.s3m");
  std::ofstream(dir_ / "text.s3m") << "not a module";
  const fs::path out = dir_ / "wavs";
  // A file that cannot be played is said and skipped; the others still render.
  EXPECT_EQ(run({a, dir_ / "text.s3m", b, "--wav-dir", out, "--seconds", "0.5"}), 1);
  EXPECT_NE(err().find("text.s3m: Unknown module format"), std::string::npos) << err();
  for (const char* name : {"first.wav", "second.wav"}) {
    const Wav wav = readWav(out / name);
    EXPECT_EQ(wav.rate, 44100u) << name;
    EXPECT_NEAR(static_cast<double>(wav.left.size()), 22050, 2) << name;
  }
  EXPECT_EQ(run({a, b, "--wav-dir", out, "--seconds", "0.5"}), 0) << err();

  // Each file plays as a fresh program would: a later one sounds as it does alone, to the
  // chip's own sum. (What the first left in the player once set the card's idle voices to
  // another volume, heard where they rest on a byte that is not silence: a cosine's first.)
  S3mSong cosine = sineSong("third");
  std::rotate(cosine.instruments[0].data.begin(), cosine.instruments[0].data.begin() + 8,
              cosine.instruments[0].data.end());
  const fs::path c = writeSong(cosine, "c/third.s3m");
  ASSERT_EQ(run({a, c, "--wav-dir", out, "--seconds", "0.5", "--raw-sum"}), 0) << err();
  ASSERT_EQ(run({c, "--wav-dir", dir_ / "alone", "--seconds", "0.5", "--raw-sum"}), 0) << err();
  EXPECT_TRUE(readText(out / "third.wav") == readText(dir_ / "alone" / "third.wav"))
      << "third.wav sounds otherwise after first.wav";
}

TEST_F(S3mplay, ASignalEndsARenderWithItsWavFinished) {
  const fs::path song = writeSong(sineSong("long", 8), "long.s3m");
  const fs::path wav = dir_ / "cut.wav";
  for (const int signal : {SIGINT, SIGTERM}) {
    fs::remove(wav);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGINT, SIG_DFL);  // as from a terminal, not a script's background job
      std::freopen((dir_ / "err.txt").c_str(), "w", stderr);
      execl(program().c_str(), "s3mplay", song.c_str(), "--wav", wav.c_str(), "--seconds", "100000",
            static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    // The render has begun once its file stands (a slow start on a busy machine or under a
    // sanitizer must not take the whole wait); then some of it is made.
    for (int wait = 0; wait < 200 && !fs::exists(wav); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(exitOf(status).code, 128 + signal) << err();
    // The header counts what the file holds.
    const std::string bytes = readText(wav);
    ASSERT_GT(bytes.size(), 44u);
    std::uint32_t riff = 0, data = 0;
    std::memcpy(&riff, bytes.data() + 4, 4);
    std::memcpy(&data, bytes.data() + 40, 4);
    EXPECT_EQ(riff + 8, bytes.size());
    EXPECT_EQ(data + 44, bytes.size());
  }
}

TEST_F(S3mplay, RefusesOptionsThatDoNotFit) {
  const std::string a = writeSong(sineSong(), "a/song.s3m");
  const std::string b = writeSong(sineSong(), "b/song.s3m");
  const std::string wav = dir_ / "x.wav";
  const std::string folder = dir_ / "wavs";
  const std::vector<std::string> cases[] = {
      {a, b, "--wav-dir", folder, "--log", "gf1", "--log-file", dir_ / "log.txt"},
      {a, "--wav", wav, "--log", "gf1,sb"},
      {a, b, "--wav", wav},
      {a, "--wav", wav, "--wav-dir", folder},
      {a, b, "--wav-dir", folder},  // both would write song.wav
      {a, "--wav", wav, "--rate", "5"},
      {a, "--wav", wav, "--rate", "44100Hz"},
      {a, "--rate", "card"},  // live play has the device's rate
      {a, b, "--wav-dir", folder, "--port-log", dir_ / "ports.txt"},
      {a, "--wav", wav, "--seconds", "1e7"},  // past what the clock holds
  };
  for (const auto& arguments : cases) {
    EXPECT_EQ(run(arguments), 2) << arguments.back();
    EXPECT_NE(err().find("s3mplay: "), std::string::npos);
    EXPECT_LT(err().size(), 200u) << err();  // one line a user reads at once
  }
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_FALSE(fs::exists(folder));
}

// --- Live play ----------------------------------------------------------------------

TEST(S3mplayKeys, BytesFromTheTerminalBecomeKeys) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"\x1b[D\x1b[C", {Key::previousOrder, Key::nextOrder}},
      {"\x1bOD\x1bOC", {Key::previousOrder, Key::nextOrder}},  // application cursor mode
      {" nNqQ", {Key::pause, Key::nextFile, Key::nextFile, Key::quit, Key::quit}},
      {"\x1b[A\x1b[Bx\x1b", {}},  // up, down, other letters, a lone escape
      {"\x1b[", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(replaytool::parseKeys(c.bytes), c.keys) << c.bytes;
}

// The number after the last `label` in the status lines, -1 without one.
int lastNumber(std::string_view text, std::string_view label) {
  const std::size_t at = text.rfind(label);
  if (at == std::string_view::npos) return -1;
  return std::atoi(std::string(text.substr(at + label.size(), 8)).c_str());
}

// A status line of the song `name` at order `order` has been shown.
auto showsOrder(std::string_view name, int order) {
  return [name, order](std::string_view text) {
    return text.find(name) != std::string_view::npos && lastNumber(text, "order ") == order;
  };
}

// s3mplay on a pseudo-terminal: its standard input, output and error.
class LivePlay {
 public:
  explicit LivePlay(const std::vector<std::string>& arguments) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave_, &before_);
    std::vector<std::string> args = {program().string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(slave_);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~LivePlay() {
    if (pid_ > 0 && !exit_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  LivePlay(const LivePlay&) = delete;
  LivePlay& operator=(const LivePlay&) = delete;

  bool started() const { return pid_ > 0; }
  void type(const std::string& keys) {
    const ssize_t written = write(master_, keys.data(), keys.size());
    EXPECT_EQ(written, static_cast<ssize_t>(keys.size()));
  }
  void signal(int number) { kill(pid_, number); }

  // Reads the output until `seen` holds for what came after `from` (then
  // true), or 10 s have passed.
  bool waitFor(const std::function<bool(std::string_view)>& seen, std::size_t from = 0) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      if (seen(std::string_view(output_).substr(std::min(from, output_.size())))) return true;
      readFor(50ms);
    }
    return false;
  }
  // Reads the output for a while.
  void readFor(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
      pollfd in{master_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
      if (poll(&in, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char bytes[4096];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got > 0) output_.append(bytes, static_cast<std::size_t>(got));
    }
  }
  // Waits up to 10 s for the program to end, reading its output meanwhile.
  Exit finish() {
    for (int i = 0; i < 200 && !exit_; ++i) {
      readFor(50ms);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) exit_ = exitOf(status);
    }
    readFor(50ms);
    return exit_.value_or(Exit{});
  }
  // The terminal's echo and line mode now, and before the program started.
  tcflag_t modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag & (ICANON | ECHO);
  }
  tcflag_t modesBefore() const { return before_.c_lflag & (ICANON | ECHO); }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
  std::optional<Exit> exit_;
};

TEST_F(S3mplay, LiveKeysSeekPauseSkipAndQuit) {
  const fs::path first = writeSong(sineSong("first song", 4), "first.s3m");
  const fs::path second = writeSong(sineSong("second song", 4), "second.s3m");
  const fs::path third = writeSong(sineSong("third song", 4), "third.s3m");
  LivePlay play({first, second, third});
  ASSERT_TRUE(play.started());
  ASSERT_TRUE(play.waitFor(showsOrder("first song", 0))) << play.output();
  ASSERT_EQ(play.modesBefore(), tcflag_t{ICANON | ECHO});
  EXPECT_EQ(play.modes(), 0u);  // raw while playing

  play.type("\x1b[C\x1b[C");
  EXPECT_TRUE(play.waitFor(showsOrder("first song", 2))) << play.output();
  std::size_t from = play.output().size();
  play.type("\x1b[D");
  EXPECT_TRUE(play.waitFor(showsOrder("first song", 1), from)) << play.output();

  play.type(" ");
  play.readFor(400ms);
  const int pausedRow = lastNumber(play.output(), " row ");
  play.readFor(600ms);  // five rows at 8.33 a second, were it playing
  EXPECT_EQ(lastNumber(play.output(), " row "), pausedRow);
  EXPECT_NE(play.output().rfind("  paused"), std::string::npos) << play.output();
  play.type(" ");
  from = play.output().size();
  EXPECT_TRUE(play.waitFor(
      [&](std::string_view text) {
        const int row = lastNumber(text, " row ");
        return row >= 0 && row != pausedRow;
      },
      from))
      << play.output();

  play.type("n");
  EXPECT_TRUE(play.waitFor(showsOrder("second song", 0))) << play.output();
  // The next file has the sound device too, the dummy driver's as any other.
  EXPECT_EQ(play.output().find("no sound device"), std::string::npos) << play.output();
  play.type("q");
  const Exit exit = play.finish();
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(play.output().find("third song"), std::string::npos);
  EXPECT_EQ(play.modes(), tcflag_t{ICANON | ECHO});
}

TEST_F(S3mplay, SignalsEndLivePlayWithTheTerminalRestored) {
  const fs::path song = writeSong(sineSong("song", 4), "song.s3m");
  struct Case {
    const char* what;
    int signal;
    bool fromTerminal;  // Ctrl+C typed, or the signal sent
  };
  const Case cases[] = {
      {"Ctrl+C", SIGINT, true}, {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LivePlay play({song});
    ASSERT_TRUE(play.started());
    ASSERT_TRUE(play.waitFor(showsOrder("song", 0))) << play.output();
    ASSERT_EQ(play.modes(), 0u);
    if (c.fromTerminal) {
      play.type("\x03");
    } else {
      play.signal(c.signal);
    }
    const Exit exit = play.finish();
    EXPECT_EQ(exit.signal, c.signal);
    EXPECT_EQ(play.modes(), tcflag_t{ICANON | ECHO});
  }
}

}  // namespace
