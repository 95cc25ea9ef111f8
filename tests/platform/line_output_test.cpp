#include "platform/line_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace platform {
namespace {

// Stereo frames with `left` on the left and silence on the right.
std::vector<std::int16_t> leftOnly(const std::vector<int>& left) {
  std::vector<std::int16_t> stereo(2 * left.size(), 0);
  for (std::size_t i = 0; i < left.size(); ++i) stereo[2 * i] = static_cast<std::int16_t>(left[i]);
  return stereo;
}

std::vector<int> constant(int value, std::size_t frames) {
  return std::vector<int>(frames, value);
}

TEST(LineOutput, StepFallsWithItsTimeConstantAndIsGoneAfterASecond) {
  constexpr int rate = 44'100;
  LineOutput line(rate, 1);
  std::vector<std::int16_t> out = leftOnly(constant(10'000, rate));
  line.filter(out.data(), rate);
  const double tau = 1 / (2 * std::numbers::pi * LineOutput::cornerHz);
  // The first frame already leaks a = RC / (RC + T) of the step.
  const double a = tau / (tau + 1.0 / rate);
  EXPECT_NEAR(out[0], 10'000 * a, 1);
  const auto atTau = static_cast<std::size_t>(tau * rate);
  EXPECT_NEAR(out[2 * atTau], 10'000 / std::numbers::e, 3);
  EXPECT_EQ(out[2 * (rate - 1)], 0);
  for (std::size_t i = 1; i < out.size(); i += 2) ASSERT_EQ(out[i], 0) << "the right side";
  // The way back down undershoots as far, and settles as fast.
  std::vector<std::int16_t> back = leftOnly(constant(0, rate));
  line.filter(back.data(), rate);
  EXPECT_NEAR(back[0], -10'000 * a, 1);
  EXPECT_EQ(back[2 * (rate - 1)], 0);
}

TEST(LineOutput, FullScaleStepSaturatesAndPiecesFilterAsOne) {
  LineOutput whole(617'400, 14), split(617'400, 14);
  std::vector<int> left = constant(-32'768, 44'100);
  const std::vector<int> high = constant(32'767, 300);
  left.insert(left.end(), high.begin(), high.end());
  std::vector<std::int16_t> a = leftOnly(left), b = a;
  whole.filter(a.data(), left.size());
  // The card hands its frames over in pieces of any size.
  std::size_t done = 0;
  for (const std::size_t piece : {1u, 255u, 30'000u, 14'144u}) {
    split.filter(b.data() + 2 * done, piece);
    done += piece;
  }
  ASSERT_EQ(done, left.size());
  EXPECT_EQ(a, b);
  // Twice full scale would leave the amplifier: it stops at its rail.
  EXPECT_EQ(a[2 * 44'100], 32'767);
  EXPECT_EQ(a[2 * (44'100 + 299)], 32'767);
}

// The gain at a frequency, in dB: a tone's RMS through the filter over its
// last second against the input's, after two seconds to settle.
double gainDb(double hz, std::int64_t frames, std::int64_t seconds) {
  LineOutput line(frames, seconds);
  const double rate = static_cast<double>(frames) / static_cast<double>(seconds);
  const auto n = static_cast<std::size_t>(3 * rate), settle = static_cast<std::size_t>(2 * rate);
  std::vector<int> tone(n);
  for (std::size_t i = 0; i < n; ++i) {
    tone[i] = static_cast<int>(
        std::lround(16'000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
  }
  std::vector<std::int16_t> out = leftOnly(tone);
  line.filter(out.data(), n);
  double in2 = 0, out2 = 0;
  for (std::size_t i = settle; i < n; ++i) {
    in2 += static_cast<double>(tone[i]) * tone[i];
    out2 += static_cast<double>(out[2 * i]) * out[2 * i];
  }
  return 10 * std::log10(out2 / in2);
}

TEST(LineOutput, FrequencyResponseAtTheCardsRates) {
  struct Case {
    double hz;
    std::int64_t frames, seconds;
    double db, within;
  };
  for (const Case c :
       {Case{20, 44'100, 1, 0, 0.1}, Case{20, 617'400, 32, 0, 0.1}, Case{2, 44'100, 1, -3.01, 0.1},
        Case{2, 617'400, 32, -3.01, 0.1}, Case{1000, 617'400, 20, 0, 0.01}}) {
    EXPECT_NEAR(gainDb(c.hz, c.frames, c.seconds), c.db, c.within)
        << c.hz << " Hz at " << c.frames << " / " << c.seconds;
  }
}

}  // namespace
}  // namespace platform
