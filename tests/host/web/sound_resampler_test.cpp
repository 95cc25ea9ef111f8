#include "host/web/sound_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/host/test_tone.h"

namespace host::web {
namespace {

// Feeds `in` in blocks of odd sizes, as the card hands its output over.
void feed(SoundResampler& r, const std::vector<std::int16_t>& in, double rate,
          std::vector<float>& out) {
  const std::size_t frames = in.size() / 2;
  for (std::size_t at = 0; at < frames; at += 777) {
    r.process(in.data() + 2 * at, std::min<std::size_t>(777, frames - at), rate, out);
  }
}

// Upward crossings of zero in the left channel, per second, from frame `from` on.
double pitchOf(const std::vector<float>& stereo, double rate, std::size_t from = 0) {
  int crossings = 0;
  for (std::size_t i = 2 * from + 2; i < stereo.size(); i += 2) {
    if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
  }
  return crossings * rate / static_cast<double>(stereo.size() / 2 - from);
}

double rms(const std::vector<float>& stereo, std::size_t from) {
  double sum = 0;
  for (std::size_t i = 2 * from; i < stereo.size(); i += 2) sum += stereo[i] * stereo[i];
  return std::sqrt(sum / static_cast<double>(stereo.size() / 2 - from));
}

TEST(SoundResampler, TheOutputRatePassesThroughUntouched) {
  SoundResampler r(44100);
  const auto in = testTone(440, 44100, 1000);
  std::vector<float> out;
  feed(r, in, 44100, out);
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i] / 32768.0f) << i;
}

TEST(SoundResampler, KeepsPitchLevelAndLengthAcrossTheCardsRates) {
  // The card's rates with 14, 16 and 32 active voices, to a context's rates.
  struct Case {
    double card, page;
  };
  for (const Case c :
       {Case{44100, 48000}, Case{38587.5, 48000}, Case{19293.75, 48000}, Case{44100, 22050}}) {
    SoundResampler r(c.page);
    const auto frames = static_cast<std::size_t>(c.card);  // one second
    std::vector<float> out;
    feed(r, testTone(1000, c.card, frames), c.card, out);
    // Only the filter's look-ahead, 16 input frames at full band, is held back.
    const double heldBack = 17 * std::max(1.0, c.page / c.card);
    EXPECT_NEAR(static_cast<double>(out.size() / 2), c.page - heldBack / 2, heldBack / 2)
        << c.card << " " << c.page;
    EXPECT_NEAR(pitchOf(out, c.page), 1000, 2) << c.card << " " << c.page;
    EXPECT_NEAR(rms(out, 100), 12000 / 32768.0 / std::sqrt(2.0), 0.003) << c.card << " " << c.page;
  }
}

TEST(SoundResampler, AClickComesOutAtItsOwnMoment) {
  SoundResampler r(48000);
  std::vector<std::int16_t> in(2 * 4000, 0);
  in[2 * 1000] = 30000;  // at 1000 / 44100 s
  std::vector<float> out;
  feed(r, in, 44100, out);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    if (out[2 * i] > out[2 * peak]) peak = i;
  }
  EXPECT_NEAR(static_cast<double>(peak), 1000 * 48000 / 44100.0, 0.5);
}

TEST(SoundResampler, ARateChangeKeepsTheTimeline) {
  // Half a second at 14 voices, then half a second at 16: one second of output.
  SoundResampler r(48000);
  std::vector<float> out;
  feed(r, testTone(500, 44100, 22050), 44100, out);
  feed(r, testTone(500, 38587.5, 19294), 38587.5, out);
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 48000, 40);
  EXPECT_EQ(r.outputFrames(), static_cast<std::int64_t>(out.size() / 2));
  EXPECT_NEAR(pitchOf(out, 48000, 24100), 500, 3);
}

}  // namespace
}  // namespace host::web
