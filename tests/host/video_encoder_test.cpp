// The ffmpeg pipe with streams of the show's size: it must never wait on one
// input while ffmpeg waits on the other.
#include "host/video_encoder.h"

#include <gtest/gtest.h>

#include "tests/host/ffmpeg_check.h"
#include "tests/host/test_program.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(VideoEncoder, HalfAMinuteOfPictureAndSoundGoesThroughWithoutStalling) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path out = privateTempDir() / "host_encoder_long.mkv";
  const VideoSettings settings{320, 200, 70, 1, 44100};
  // 2450 frames, 35 seconds at 70 frames a second.
  constexpr int frames = 70 * 35;  // longer than ffmpeg would probe a raw input for
  {
    Watchdog watchdog(std::chrono::seconds(120));
    VideoEncoder encoder(out, VideoFormat::lossless, settings);
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    // 44100 / 70 = 630 stereo sample frames go with each picture, so both streams stay equally
    // long.
    std::vector<std::int16_t> sound(2 * 630);
    for (int f = 0; f < frames; ++f) {
      // A row is 320 * 3 = 960 bytes, so each row has one grey level, and the picture shifts by
      // one level a frame.
      for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i / 960 + f);
      encoder.addFrame(rgb.data());
      for (std::size_t i = 0; i < sound.size(); ++i) {
        // The phase counts sample frames from the start of the run, so the tone goes on unbroken
        // from block to block; i / 2 gives both channels the same value.
        sound[i] =
            static_cast<std::int16_t>(9000 * std::sin(0.01 * static_cast<double>(f * 630 + i / 2)));
      }
      encoder.addSound(sound.data(), 630);
      // The producer is much faster than real time, so it has to let ffmpeg catch up whenever too
      // much is queued.
      if (encoder.backlogged()) encoder.waitWhileBacklogged();
    }
    encoder.finish();
  }
  // Counting decoded frames, rather than trusting the container's header, shows that each picture
  // arrived. The file must be finished first, hence the block above.
  const std::string probe = capture(
      "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
      "-of csv=p=0 '" +
      out.string() + "'");
  EXPECT_EQ(std::stoi(probe), frames);
}

TEST(VideoEncoder, FfmpegsFailureIsReportedAndLeavesNoFile) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path out = "/nonexistent-folder/x.mkv";
  VideoEncoder encoder(out, VideoFormat::lossless, VideoSettings{320, 200, 70, 1, 44100});
  const std::vector<std::uint8_t> rgb(320 * 200 * 3);
  const std::vector<std::int16_t> silence(2 * 630);
  // The failure belongs to another process, so it may surface in any of these calls; the test
  // accepts it from an add or from finish.
  try {
    for (int f = 0; f < 200; ++f) {
      encoder.addFrame(rgb.data());
      encoder.addSound(silence.data(), 630);
    }
    encoder.finish();
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nonexistent-folder"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(out));
}

// An ffmpeg that fails part-way (a full disk): it ends, or it says why and
// reads no more, or it reads no more without a word while the run is being
// stopped. Each ends the wait with its message, and leaves no file.
TEST(VideoEncoder, AnFfmpegThatStopsReadingEndsTheWaitWithItsMessage) {
  struct Case {
    const char* name;
    const char* script;  // after reading a little
    bool stopping;
    const char* message;
  };
  const Case cases[] = {
      {"ends", "echo 'full: No space left on device' >&2; exit 1", false,
       "full: No space left on device"},
      {"stalls", "echo 'full: No space left on device' >&2; exec sleep 600", false,
       "ffmpeg stopped reading: full: No space left on device"},
      {"stalls-silently", "exec sleep 600", true, "ffmpeg stopped reading: no message"},
  };
  // Each case gets a folder with its own script named ffmpeg. Putting that folder first on PATH
  // makes the encoder start the script, while head and sleep are still found in the old path
  // behind it.
  const fs::path stubs = privateTempDir() / "ffmpeg_stubs";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  for (const Case& c : cases) {
    const fs::path folder = stubs / c.name;
    fs::create_directories(folder);
    // The script takes a million bytes from descriptor 3, one of the encoder's inputs, before it
    // fails, so the failure comes in mid-stream and not at the start.
    std::ofstream(folder / "ffmpeg") << "#!/bin/sh\nhead -c 1000000 <&3 >/dev/null\n"
                                     << c.script << "\n";
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
    ::setenv("PATH", (folder.string() + ":" + path).c_str(), 1);
    const fs::path out = privateTempDir() / "host_encoder_stub.mkv";
    // The scripts write no output themselves. Without this file the check at the end of the loop
    // would pass even if the encoder removed nothing.
    std::ofstream(out) << "what the stub leaves";
    {
      Watchdog watchdog(std::chrono::seconds(60));
      VideoEncoder encoder(out, VideoFormat::lossless, VideoSettings{320, 200, 70, 1, 44100},
                           [&] { return c.stopping; });
      const std::vector<std::uint8_t> rgb(320 * 200 * 3);
      const std::vector<std::int16_t> silence(2 * 630);
      try {
        // 2000 frames of 192000 bytes are 384 MB, far more than the script reads, so the encoder
        // is left with data nobody takes.
        for (int f = 0; f < 2000; ++f) {
          encoder.addFrame(rgb.data());
          encoder.addSound(silence.data(), 630);
          if (encoder.backlogged()) encoder.waitWhileBacklogged();
        }
        encoder.finish();
        // ADD_FAILURE does not return, unlike FAIL, so PATH is still restored below and the
        // remaining cases run.
        ADD_FAILURE() << c.name << ": no error";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
            << c.name << ": " << e.what();
      }
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

// Case does not matter, and a bare "mkv" is a file name without an extension, so it gives no
// format.
TEST(VideoEncoder, FormatsGoByExtension) {
  EXPECT_EQ(videoFormatFor("show.mkv"), VideoFormat::lossless);
  EXPECT_EQ(videoFormatFor("SHOW.MP4"), VideoFormat::small);
  EXPECT_EQ(videoFormatFor("show.avi"), std::nullopt);
  EXPECT_EQ(videoFormatFor("mkv"), std::nullopt);
}

}  // namespace
}  // namespace host
