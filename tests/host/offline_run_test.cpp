// The emulated-time run of a small test program: hash lines, scripted Esc,
// PNG frames and the video file.
#include "host/offline_run.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_image.h"
#include "tests/host/ffmpeg_check.h"
#include "tests/host/test_program.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Only builds the name. Files of an earlier test stay where they are, so tests that list a folder
// remove it first.
fs::path tempPath(const std::string& name) {
  return privateTempDir() / ("host_offline_" + name);
}

// A file that cannot be opened gives an empty list, the same as an empty file; the newline at the
// end adds no extra entry.
std::vector<std::string> lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Plays the test program for up to frameLimit frames with the song position fixed at order 7, row
// 42, and returns the exit code. The captured error output is dropped, so tests that check
// messages call runOffline themselves.
int run(ShowOptions options, int frameLimit) {
  // testRun is a global that the program reads its settings from and writes its results to;
  // without the reset a test would see the previous run's.
  testRun = TestProgramRun{};
  testRun.frameLimit = frameLimit;
  testing::internal::CaptureStderr();
  const int code = runOffline(options, testProgram, [] { return ShowPosition{7, 42}; });
  // Ends the capture; gtest allows one capture of stderr at a time, so the next run could not
  // start its own.
  testing::internal::GetCapturedStderr();
  return code;
}

// Counts the retraces begun between the switch to graphics mode and the return to text, as the
// difference of two running counts. It reads testRun, so it holds for the latest run only.
std::int64_t retracesInGraphicsMode() {
  return platform::retracesBegunBy(testRun.textOn) - platform::retracesBegunBy(testRun.graphicsOn);
}

TEST(OfflineRun, HashLinesRepeatAndCoverEveryRetraceInGraphicsMode) {
  ShowOptions options;
  options.hashes = tempPath("a.txt");
  ASSERT_EQ(run(options, 40), 0);
  const auto first = lines(*options.hashes);
  EXPECT_EQ(static_cast<std::int64_t>(first.size()), retracesInGraphicsMode());
  EXPECT_GE(first.size(), 40u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::istringstream fields(first[i]);
    std::size_t index = 0;
    int order = 0, row = 0;
    std::string hash;
    // A field that is missing or malformed stops the extraction and leaves hash empty, which the
    // length check catches.
    fields >> index >> order >> row >> hash;
    EXPECT_EQ(index, i);
    EXPECT_EQ(order, 7);
    EXPECT_EQ(row, 42);
    EXPECT_EQ(hash.size(), 16u) << first[i];
  }
  // Keeps the comparison of the two runs meaningful: a hash that ignored the picture would repeat
  // as well.
  EXPECT_NE(first.front(), first.back());

  // A second file name, so that the lines compared come from two separate runs.
  options.hashes = tempPath("b.txt");
  ASSERT_EQ(run(options, 40), 0);
  EXPECT_EQ(lines(*options.hashes), first);
}

TEST(OfflineRun, EscAtAMomentEndsTheSceneAtItsNextEndTest) {
  for (const double at : {0.25, 0.5, 1.0}) {
    ShowOptions options;
    options.hashes = tempPath("esc.txt");
    options.escPresses = {at};
    // 1000 frames last about 14 s at 70 a second, so the frame limit cannot end the run before the
    // latest press at 1.0 s.
    ASSERT_EQ(run(options, 1000), 0);
    EXPECT_TRUE(testRun.endedByEsc) << at;
    const platform::Time pressed = secondsToTime(at);
    EXPECT_GE(testRun.endTest, pressed) << at;
    // An end test comes every frame, so the first one after the press sees it.
    EXPECT_LT(testRun.endTest, pressed + platform::retraceEndTime(1)) << at;
  }
}

TEST(OfflineRun, SecondsEndsTheRunEarlyAndCleanly) {
  ShowOptions options;
  options.hashes = tempPath("short.txt");
  options.seconds = 0.5;
  ASSERT_EQ(run(options, 100000), 0);
  // 0.5 * 70.086 is 35.04, so 34 to 37 lines pass; the limit of 100000 frames is far off.
  EXPECT_NEAR(static_cast<double>(lines(*options.hashes).size()), 0.5 * 70.086, 2);
}

// Decodes a PNG file to rows of three bytes a pixel, or returns an empty vector on failure. The
// format has to be set between the two libpng calls: the first fills in the image's size, and
// PNG_IMAGE_SIZE then depends on the format asked for.
std::vector<std::uint8_t> readPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

TEST(OfflineRun, FramesGoToPngFilesEveryNth) {
  ShowOptions options;
  options.framesDir = tempPath("frames");
  fs::remove_all(*options.framesDir);
  options.every = 5;
  // Twelve frames with every fifth saved give at least frames 0, 5 and 10, hence the three names
  // below.
  ASSERT_EQ(run(options, 12), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(*options.framesDir))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "frame-000000.png");
  EXPECT_EQ(names[1], "frame-000005.png");
  // Frame 5 shows a whole screen of one DAC colour (and its one marked pixel).
  const auto rgb = readPng(fs::path(*options.framesDir) / names[1]);
  // Fatal, since the loop reads three bytes at a time and the last check needs a map that is not
  // empty.
  ASSERT_EQ(rgb.size(), rgbFrameBytes);
  std::map<std::uint32_t, int> colours;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    // Packs a pixel into one key, red highest: 255, 0, 0 becomes 0xFF0000.
    ++colours[std::uint32_t{rgb[i]} << 16 | rgb[i + 1] << 8 | rgb[i + 2]];
  }
  EXPECT_LE(colours.size(), 2u);
  EXPECT_GE(colours.rbegin()->second + colours.begin()->second, 63999);
}

std::map<std::string, std::string> probe(const fs::path& file) {
  // One key=value per line, per stream: codec, frames and duration.
  const std::string out = capture(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,codec_name,nb_read_frames,duration,sample_rate:stream_tags=DURATION "
      "-of flat '" +
      file.string() + "'");
  std::map<std::string, std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first equals sign, so a value may contain others.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // The flat format puts strings in quotes. The length test keeps a lone quote mark from being
    // taken for a pair.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

TEST(OfflineRun, LosslessVideoHoldsEveryFrameExactlyWithMatchingSound) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ShowOptions options;
  options.record = tempPath("show.mkv").string();
  options.hashes = tempPath("show.txt");
  options.framesDir = tempPath("show-frames");
  // Must divide 10, as frame-000010.png is what the decoded frame is compared with.
  options.every = 10;
  fs::remove_all(*options.framesDir);
  ASSERT_EQ(run(options, 50), 0);
  const auto hashLines = lines(*options.hashes);
  // Not const, because operator[] on a map inserts an empty string for a key that is absent.
  auto info = probe(*options.record);
  EXPECT_EQ(info["streams.stream.0.codec_name"], "ffv1");
  EXPECT_EQ(info["streams.stream.1.codec_name"], "flac");
  EXPECT_EQ(info["streams.stream.0.nb_read_frames"], std::to_string(hashLines.size()));
  EXPECT_EQ(info["streams.stream.1.sample_rate"], "44100");
  // Without this check two absent durations would both read as empty strings and pass the
  // comparison below.
  EXPECT_FALSE(info["streams.stream.0.tags.DURATION"].empty());
  EXPECT_EQ(info["streams.stream.0.tags.DURATION"], info["streams.stream.1.tags.DURATION"]);

  // Frame 10 decoded from the file is the PNG of frame 10, byte for byte.
  const fs::path raw = tempPath("frame10.rgb");
  // n counts from 0 like the frame numbers in the file names, and the comma is escaped because a
  // bare one would separate two filters. rgb24 gives the same three bytes a pixel as readPng.
  capture("ffmpeg -v error -y -i '" + *options.record +
          "' -vf 'select=eq(n\\,10)' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw.string() +
          "'");
  std::ifstream in(raw, std::ios::binary);
  const std::vector<std::uint8_t> decoded{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
  EXPECT_EQ(decoded, readPng(fs::path(*options.framesDir) / "frame-000010.png"));
}

// An .mp4 holds a frame for every hash line and sound exactly as long.
std::map<std::string, std::string> expectWholeMp4(const ShowOptions& options) {
  // Needs options.hashes and options.record of a finished run. The hash file serves as the count
  // of frames that the video must match.
  auto info = probe(*options.record);
  EXPECT_EQ(info["streams.stream.0.nb_read_frames"], std::to_string(lines(*options.hashes).size()));
  // 0.03 s is about two frames at 70 a second. An absent duration makes std::stod throw, which
  // fails the test too.
  EXPECT_NEAR(std::stod(info["streams.stream.0.duration"]),
              std::stod(info["streams.stream.1.duration"]), 0.03);
  return info;
}

TEST(OfflineRun, SmallVideoIsH264WithAac) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ShowOptions options;
  options.record = tempPath("show.mp4").string();
  options.hashes = tempPath("show-mp4.txt");
  ASSERT_EQ(run(options, 30), 0);
  auto info = expectWholeMp4(options);
  EXPECT_EQ(info["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(info["streams.stream.1.codec_name"], "aac");
}

// The card's sound may reach the recorder seconds after its frames when the
// program hardly touches the card (the mixer gets it in batches); a video
// whose frames fill the encoder's queue many times over must not wait for
// ffmpeg while ffmpeg waits for that sound.
TEST(OfflineRun, FramesFarAheadOfTheirSoundDoNotStallTheVideo) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ShowOptions options;
  options.record = tempPath("long.mp4").string();
  options.hashes = tempPath("long-mp4.txt");
  {
    // The inner block limits the watchdog to the run itself; the ffprobe check comes after it is
    // gone.
    Watchdog watchdog(std::chrono::seconds(120));
    ASSERT_EQ(run(options, 400), 0);
  }
  expectWholeMp4(options);
}

// The WAV's header says exactly what its file holds.
void expectWholeWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char header[44] = {};
  in.read(header, sizeof header);
  // Reads four bytes as a little-endian number: 10 27 00 00 in hex is 10000. The casts to unsigned
  // char matter where char is signed, as a byte of 80 hex or more would otherwise set all the
  // higher bits.
  const auto word = [&](int at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(header[at]) |
                                      static_cast<unsigned char>(header[at + 1]) << 8 |
                                      static_cast<unsigned char>(header[at + 2]) << 16 |
                                      static_cast<unsigned char>(header[at + 3]) << 24);
  };
  // The data size stands at offset 40 after a header of 44 bytes, and the RIFF size at offset 4
  // leaves out the first 8 bytes. A file of 1044 bytes must say 1000 and 1036.
  EXPECT_EQ(word(40) + 44, fs::file_size(path));
  EXPECT_EQ(word(4) + 8, fs::file_size(path));
}

TEST(OfflineRun, SignalsEndTheRunWithItsFilesFinished) {
  // The signal comes at a frame (the run stands still otherwise), and the
  // run goes on to the next wait, where it unwinds.
  for (const int signal : {SIGINT, SIGTERM}) {
    ShowOptions options;
    options.hashes = tempPath("signal.txt");
    options.wav = tempPath("signal.wav");
    testRun = TestProgramRun{};
    // Too many frames to be reached, so only the signal can end the run in time for the checks
    // below.
    testRun.frameLimit = 100000;
    testRun.writeTemporary = true;
    int frames = 0;
    testing::internal::CaptureStderr();
    const int code = runOffline(
        options, testProgram, [] { return ShowPosition{}; },
        [&](const platform::Frame&) {
          // Acts once, at the 50th frame; the frames that still follow while the machine stops
          // must not raise the signal again.
          if (++frames != 50) return;
          std::raise(signal);
          // The watcher stops the machine from its own thread.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    const std::string err = testing::internal::GetCapturedStderr();
    // The shell's convention for a death by signal: 130 for SIGINT, 143 for SIGTERM.
    EXPECT_EQ(code, 128 + signal);
    EXPECT_NE(err.find(signal == SIGINT ? "interrupted (SIGINT)" : "terminated (SIGTERM)"),
              std::string::npos)
        << err;
    EXPECT_LT(testRun.framesDrawn, 100);
    // The frames before the signal must have reached the file, although the run was cut short.
    EXPECT_GE(lines(*options.hashes).size(), 50u);
    expectWholeWav(*options.wav);
    EXPECT_FALSE(fs::exists(testRun.driveC));
  }
}

// Standard output swapped for another descriptor while it lives.
class StandardOutputAs {
 public:
  // The old descriptor is duplicated before anything replaces it, and the flush sends text still
  // buffered in stdout to the old place instead of the new one.
  explicit StandardOutputAs(int fd) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
  }
  // Puts the saved descriptor back at standard output's number, then closes the spare copy so that
  // none is left open.
  ~StandardOutputAs() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StandardOutputAs(const StandardOutputAs&) = delete;
  StandardOutputAs& operator=(const StandardOutputAs&) = delete;

 private:
  int saved_;
};

// A reader of the hash lines on standard output that goes away (| head -1)
// ends the run as SIGINT does; the show's own text kept out of that output.
TEST(OfflineRun, ABrokenPipeOnStandardOutputEndsTheRunWithItsFilesFinished) {
  int pipeFds[2];
  // Non-blocking, so that a read from an empty pipe returns at once instead of hanging the run.
  // Nobody reads before frame 2000, so the lines up to then have to fit in the pipe: at about 26
  // bytes each they take some 52000 of the 65536 that Linux gives by default.
  ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
  ShowOptions options;
  options.hashes = "/dev/stdout";
  options.wav = tempPath("pipe.wav");
  testRun = TestProgramRun{};
  testRun.frameLimit = 100000;
  testRun.writeTemporary = true;
  testRun.text = "marks\r\n";
  int frames = 0;
  std::string firstLine;
  testing::internal::CaptureStderr();
  int code = 0;
  {
    const StandardOutputAs out(pipeFds[1]);
    ::close(pipeFds[1]);
    code = runOffline(
        options, testProgram, [] { return ShowPosition{}; },
        [&](const platform::Frame&) {
          // By then the stream has written out its buffer more than once.
          if (++frames != 2000) return;
          char start[8] = {};
          // A failed read returns -1, which max turns into an empty string; the comparison with
          // the first line then fails.
          firstLine.assign(
              start, static_cast<std::size_t>(std::max<ssize_t>(::read(pipeFds[0], start, 5), 0)));
          ::close(pipeFds[0]);
        });
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // 128 + 13, the code a shell reports for a process ended by SIGPIPE.
  EXPECT_EQ(code, 141);
  EXPECT_NE(err.find("demo: standard output closed (broken pipe)"), std::string::npos) << err;
  // The show's text comes first on standard error, with its carriage return gone, because standard
  // output carries the hash lines here.
  EXPECT_EQ(err.rfind("marks\n", 0), 0u) << err;
  EXPECT_EQ(firstLine, "0 0 0");
  EXPECT_LT(testRun.framesDrawn, 100000);
  expectWholeWav(*options.wav);
  EXPECT_FALSE(fs::exists(testRun.driveC));
}

// Closed (the process was started with >&-, and /dev/null for reading now
// holds the place), standard output ends the run at the show's first text.
TEST(OfflineRun, AClosedStandardOutputEndsTheRunAtTheFirstText) {
  // Opened for reading only, so each write to it fails as it would on a closed descriptor.
  const int closed = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(closed, 0);
  ShowOptions options;
  // The hash lines go to a file of their own, which leaves the show's text as what meets the
  // closed output.
  options.hashes = tempPath("closed.txt");
  testRun = TestProgramRun{};
  testRun.frameLimit = 100000;
  testRun.writeTemporary = true;
  testRun.text = "marks";
  testing::internal::CaptureStderr();
  int code = 0;
  {
    const StandardOutputAs out(closed);
    code = runOffline(options, testProgram, [] { return ShowPosition{}; });
  }
  ::close(closed);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 141);
  EXPECT_NE(err.find("demo: standard output closed (broken pipe)"), std::string::npos) << err;
  EXPECT_LE(testRun.framesDrawn, 1);
  EXPECT_FALSE(fs::exists(testRun.driveC));
}

// --seconds may end a run before its first frame: that is what was asked for.
TEST(OfflineRun, AStopBySecondsBeforeTheFirstFrameIsNoError) {
  ShowOptions options;
  options.hashes = tempPath("early.txt");
  options.seconds = 0.5;
  testRun = TestProgramRun{};
  // Graphics mode is due after one emulated second, but the run stops at 0.5, so no frame can be
  // drawn.
  testRun.graphicsAt = platform::psPerSecond;
  testing::internal::CaptureStderr();
  EXPECT_EQ(runOffline(options, testProgram, [] { return ShowPosition{}; }), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testRun.framesDrawn, 0) << err;
  EXPECT_TRUE(lines(*options.hashes).empty());
}

TEST(OfflineRun, ASongThatStandsStillEndsTheRunAfterTenMinutes) {
  ShowOptions options;
  options.hashes = tempPath("stall.txt");
  testRun = TestProgramRun{};
  // High enough that the frame limit cannot end the run first.
  testRun.frameLimit = 1 << 30;
  testing::internal::CaptureStderr();
  // The position stays at order 3, row 9 for the whole run; that, and not a lack of frames, is
  // what counts as no progress.
  const int code = runOffline(options, testProgram, [] { return ShowPosition{3, 9}; });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("no progress for 600 s of emulated time (order 3, row 9)"), std::string::npos)
      << err;
  // Frames keep coming while the song stands still: 600 * 70.086 is about 42052 lines.
  EXPECT_NEAR(static_cast<double>(lines(*options.hashes).size()), 600 * 70.086, 2);
}

TEST(OfflineRun, NoCardIsSaidAndMissingDataFilesAreWarnedAbout) {
  ShowOptions options;
  options.hashes = tempPath("warned.txt");
  options.run.ultrasnd = "200,1,1,5,5";
  options.run.dataDir = privateTempDir().string();
  options.run.dataFiles = {"absent.pcx"};
  testRun = TestProgramRun{};
  testRun.frameLimit = 3;
  testing::internal::CaptureStderr();
  // Both messages are warnings and the run still ends with 0. It also has to manage with an empty
  // position function.
  EXPECT_EQ(runOffline(options, testProgram, {}), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("demo: no sound card is configured: ULTRASND=200,1,1,5,5 names no port"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("demo: warning: absent.pcx in " + options.run.dataDir + " is missing"),
            std::string::npos)
      << err;
}

TEST(OfflineRun, AnUnwritableOutputIsOneLineAndCodeOne) {
  ShowOptions options;
  options.hashes = "/nonexistent-folder/h.txt";
  testRun = TestProgramRun{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(runOffline(options, testProgram, {}), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Compares the whole error output, so a second message of any kind fails the test.
  EXPECT_EQ(err, "demo: cannot write /nonexistent-folder/h.txt: No such file or directory\n");
}

TEST(OfflineRun, AFullDiskIsNoticedLongBeforeTheEnd) {
  ShowOptions options;
  // On Linux this device opens normally and refuses each write with "no space left", so the error
  // shows only once buffered lines are written out.
  options.hashes = "/dev/full";
  testRun = TestProgramRun{};
  testRun.frameLimit = 100000;
  testing::internal::CaptureStderr();
  EXPECT_EQ(runOffline(options, testProgram, [] { return ShowPosition{}; }), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("demo: cannot write /dev/full"), std::string::npos) << err;
  // Leaves room for that buffering, yet is a small part of the 100000 frames allowed.
  EXPECT_LT(testRun.framesDrawn, 2000);
}

}  // namespace
}  // namespace host
