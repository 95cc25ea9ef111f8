// The card's output of a playing note: its pitch and its level, measured from
// the rendered sound.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "platform/machine.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

using RenderedSoundTest = ReplayTest;

// A looped sine of `period` samples, unsigned 8-bit as S3M files hold it.
S3mInstrument sineSample(int period, int cycles) {
  S3mInstrument in;
  for (int i = 0; i < period * cycles; ++i) {
    in.data.push_back(static_cast<std::uint8_t>(
        128 + std::lround(100 * std::sin(2 * std::numbers::pi * i / period))));
  }
  in.loop = true;
  in.loopStart = 0;
  in.loopEnd = static_cast<std::uint32_t>(in.data.size());
  return in;
}

struct Sound {
  std::vector<std::int16_t> left;
  double rateHz = 0;
};

// Rising zero crossings per second of the part after `skip` frames.
double pitchOf(const std::vector<std::int16_t>& samples, double rateHz, std::size_t skip) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = skip + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * rateHz / static_cast<double>(last - first);
}

double rmsOf(const std::vector<std::int16_t>& samples, std::size_t skip) {
  double sum = 0;
  for (std::size_t i = skip; i < samples.size(); ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(samples.size() - skip));
}

TEST_F(RenderedSoundTest, ANoteSoundsAtItsPitchAndVolume) {
  // 8363 Hz / 64 samples a cycle: C-4 sounds at 130.7 Hz, C-5 at 261.3 Hz.
  S3mSong song =
      songOf({{{{0, 0x40, 1, 64}}, {}, {}, {}, {{0, 0x50, 1, 16}}}}, {sineSample(64, 4)});
  song.speed = 1;
  song.masterVolume = 0x30;  // mono: the pan stays in the centre
  load(song);
  Sound sound;
  {
    std::lock_guard lock(machine().busLock());
    machine().gf1().setAudioSink([&](const std::int16_t* stereo, std::size_t frames, double rate) {
      for (std::size_t i = 0; i < frames; ++i) sound.left.push_back(stereo[2 * i]);
      sound.rateHz = rate;
    });
  }
  start();
  ticks(4);  // row 0 on tick 1; rows 1..3 empty
  const std::size_t c4Start = sound.left.size();
  ticks(1);
  {
    std::lock_guard lock(machine().busLock());
    machine().gf1().renderTo(machine().clock().now());
  }
  std::vector<std::int16_t> c4(sound.left.begin() + static_cast<std::ptrdiff_t>(c4Start / 2),
                               sound.left.begin() + static_cast<std::ptrdiff_t>(c4Start));
  ticks(4);
  {
    std::lock_guard lock(machine().busLock());
    machine().gf1().renderTo(machine().clock().now());
  }
  std::vector<std::int16_t> c5(sound.left.end() - 2000, sound.left.end());
  ASSERT_EQ(sound.rateHz, 44100);
  EXPECT_NEAR(pitchOf(c4, sound.rateHz, 0), 8363.0 / 64, 1.0);
  EXPECT_NEAR(pitchOf(c5, sound.rateHz, 0), 2 * 8363.0 / 64, 2.0);
  // Volume 16 of 64 is a quarter of the amplitude.
  EXPECT_NEAR(rmsOf(c5, 0) / rmsOf(c4, 0), 0.25, 0.03);
}

}  // namespace
}  // namespace test
