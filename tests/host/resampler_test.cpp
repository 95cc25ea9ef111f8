#include "host/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "host/sound_track.h"
#include "tests/host/test_tone.h"

namespace host {
namespace {

// Upward crossings of zero in the left channel, per second.
double pitchOf(const std::vector<std::int16_t>& stereo, double rate) {
  int crossings = 0;
  for (std::size_t i = 2; i < stereo.size(); i += 2) {
    if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
  }
  return crossings * rate / static_cast<double>(stereo.size() / 2);
}

TEST(Resampler, TheOutputRatePassesThroughUntouched) {
  Resampler r(44100);
  const auto in = testTone(440, 44100, 1000);
  std::vector<std::int16_t> out;
  r.process(in.data(), 1000, 44100, out);
  r.drain(out);
  EXPECT_EQ(out, in);
}

TEST(Resampler, ConvertLeavesFramesAtTheOutputRateWhereTheyLie) {
  Resampler r(44100);
  const auto tone = testTone(440, 44100, 1000);
  const auto low = testTone(440, 22050, 500);
  std::vector<std::int16_t> out;
  // The first piece settles the rate; from then on the span is the input.
  const std::span<const std::int16_t> first = r.convert(tone.data(), 1000, 44100, out);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), tone.begin(), tone.end()));
  const std::span<const std::int16_t> same = r.convert(tone.data(), 1000, 44100, out);
  EXPECT_EQ(same.data(), tone.data());
  EXPECT_EQ(same.size(), tone.size());
  // Another rate is resampled, and what it still holds comes out before the
  // next piece at the output rate, which is copied after it.
  const std::size_t resampled = r.convert(low.data(), 500, 22050, out).size();
  const std::span<const std::int16_t> after = r.convert(tone.data(), 1000, 44100, out);
  EXPECT_NE(after.data(), tone.data());
  EXPECT_NEAR(static_cast<double>(resampled + after.size()) / 2, 2000, 4);
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), after.end() - 2000));
  EXPECT_EQ(r.convert(tone.data(), 1000, 44100, out).data(), tone.data());
}

TEST(Resampler, KeepsPitchAndLengthAcrossTheCardsRates) {
  // The card's rates with 14, 16 and 32 active voices.
  for (const double cardRate : {44100.0, 38587.5, 19293.75}) {
    Resampler r(48000);
    const auto frames = static_cast<std::size_t>(cardRate);  // one second, in odd-sized blocks
    const auto in = testTone(1000, cardRate, frames);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < frames; at += 777) {
      r.process(in.data() + 2 * at, std::min<std::size_t>(777, frames - at), cardRate, out);
    }
    r.drain(out);
    EXPECT_NEAR(static_cast<double>(out.size() / 2), 48000, 2) << cardRate;
    EXPECT_NEAR(pitchOf(out, 48000), 1000, 2) << cardRate;
  }
}

TEST(Resampler, TheSameSoundGivesTheSameBytesInAnyPieces) {
  const auto in = testTone(1000, 38587.5, 20000);
  const auto resample = [&](std::size_t piece) {
    Resampler r(44100);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < 20000; at += piece) {
      r.process(in.data() + 2 * at, std::min<std::size_t>(piece, 20000 - at), 38587.5, out);
    }
    r.drain(out);
    return out;
  };
  const auto whole = resample(20000);
  EXPECT_EQ(resample(20000), whole);
  EXPECT_EQ(resample(37), whole);
}

TEST(Resampler, ARateChangeDrainsTheOldRateFirst) {
  Resampler r(48000);
  const auto a = testTone(500, 44100, 4410);
  const auto b = testTone(500, 22050, 2205);
  std::vector<std::int16_t> out;
  r.process(a.data(), 4410, 44100, out);
  r.process(b.data(), 2205, 22050, out);
  r.drain(out);
  // 0.1 s at each rate: 0.2 s at the output rate, nothing lost at the seam.
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 9600, 4);
}

// The card's frames carry their own number, so the track's cut is visible.
std::vector<std::int16_t> numbered(std::size_t from, std::size_t count) {
  std::vector<std::int16_t> out(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = static_cast<std::int16_t>(from + i);
    out[2 * i + 1] = static_cast<std::int16_t>(-static_cast<int>(from + i));
  }
  return out;
}

platform::Time cardFrameTime(std::size_t n) {
  return platform::periodTime(static_cast<std::int64_t>(n), 44100);
}

TEST(SoundTrack, StartsAtTheFirstFrameAndEndsWithThePicture) {
  std::vector<std::int16_t> heard;
  SoundTrack track(44100, [&](const std::int16_t* s, std::size_t n) {
    heard.insert(heard.end(), s, s + 2 * n);
  });
  // 1000 card frames before the picture starts at frame 900.
  const auto before = numbered(0, 1000);
  track.cardSound(before.data(), 1000, 44100, cardFrameTime(1000));
  track.startAt(cardFrameTime(900));
  EXPECT_TRUE(heard.empty());  // nothing may run ahead of the picture
  track.extendTo(cardFrameTime(900 + 50));
  ASSERT_EQ(heard.size(), 2u * 50);
  EXPECT_EQ(heard[0], 900);
  EXPECT_EQ(heard[98], 949);
  const auto after = numbered(1000, 200);
  track.cardSound(after.data(), 200, 44100, cardFrameTime(1200));
  EXPECT_EQ(heard.size(), 2u * 50);
  track.extendTo(cardFrameTime(900 + 400));
  EXPECT_EQ(heard.size(), 2u * 300);  // all the card made so far
  EXPECT_EQ(heard[2 * 299], 1199);
  // The picture ends at 400 frames: the card's shortfall is silence.
  track.finish();
  ASSERT_EQ(heard.size(), 2u * 400);
  EXPECT_EQ(track.framesOut(), 400u);
  EXPECT_EQ(heard[2 * 300], 0);
  EXPECT_EQ(heard[2 * 399 + 1], 0);
}

TEST(SoundTrack, SoundPastThePicturesEndIsCut) {
  std::size_t heard = 0;
  SoundTrack track(44100, [&](const std::int16_t*, std::size_t n) { heard += n; });
  track.startAt(0);
  const auto sound = numbered(0, 5000);
  track.cardSound(sound.data(), 5000, 44100, cardFrameTime(5000));
  track.extendTo(cardFrameTime(3000));
  track.finish();
  EXPECT_EQ(heard, 3000u);
}

}  // namespace
}  // namespace host
