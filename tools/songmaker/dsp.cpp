/*
 * The filter, the room and the noise keep state between samples, so their output depends on the
 * order and number of calls; the envelope and gain functions are pure and can be asked for any
 * time. Waves are floats until toSigned8 rounds them to bytes. Randomness comes from Noise alone,
 * which makes equal input and seed give equal bytes.
 */
#include "tools/songmaker/dsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace songmaker {

// Shifts and exclusive ors turn a nonzero state into another nonzero one, so the constructor's
// refusal of 0 is enough to keep the sequence from sticking. The division by 2^31 maps the 32-bit
// state to a span of 2 around 0.
float Noise::next() {
  // xorshift32: small, fast, and the same everywhere.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(static_cast<double>(state_) / 2147483648.0 - 1.0);
}

// Must run before process, whose coefficients start at 0. The integrator states are left alone, so
// the cutoff can move while a sound runs.
void StateVariableFilter::set(double cutoffHz, double q, double rateHz) {
  // The tangent below grows without bound towards half the rate, hence the limit just under it.
  const double limited = std::clamp(cutoffHz, 10.0, rateHz * 0.49);
  g_ = std::tan(pi * limited / rateHz);
  k_ = 1.0 / std::max(q, 0.05);
  a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
  a2_ = g_ * a1_;
  a3_ = g_ * a2_;
}

StateVariableFilter::Outputs StateVariableFilter::process(float x) {
  const double v3 = x - s2_;
  const double v1 = a1_ * s1_ + a2_ * v3;
  const double v2 = s2_ + a2_ * s1_ + a3_ * v3;
  // The trapezoidal rule: each state moves as far beyond the new output as it was before it.
  s1_ = 2.0 * v1 - s1_;
  s2_ = 2.0 * v2 - s2_;
  const double high = x - k_ * v1 - v2;
  return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(high)};
}

double lowPassGain(double partialHz, double hz, int order, double resonance) {
  const double r = partialHz / std::max(hz, 1.0);
  // With order 2 the gain is 0.5 at the cutoff and 0.2 an octave above it.
  double gain = 1.0 / std::pow(1.0 + r * r, 0.5 * order);
  if (resonance > 0) gain *= 1.0 + resonance * std::exp(-8.0 * (r - 1.0) * (r - 1.0));
  return gain;
}

// The slope is 0 at both ends, so an attack starts and stops without a corner. A length of 0 is a
// plain step, with no division.
double smoothRise(double t, double length) {
  if (t <= 0) return 0;
  if (t >= length) return 1;
  const double x = t / length;
  return x * x * (3.0 - 2.0 * x);
}

double settle(double t, double length, double from, double to) {
  if (t >= length) return to;
  if (t <= 0) return from;
  // An exponential fall of five time constants, bent so it lands on `to`.
  const double x = t / length;
  // Subtracting exp(-5) and rescaling makes this exactly 1 at the start and 0 at the end; halfway
  // it is about 0.08, so most of the way is covered early.
  const double e = (std::exp(-5.0 * x) - std::exp(-5.0)) / (1.0 - std::exp(-5.0));
  return to + (from - to) * e;
}

namespace {

// A delay line whose output returns through a one-pole low-pass, so echoes get duller as they
// repeat. The length must be above 0, as the index wraps by it.
class Comb {
 public:
  Comb(std::size_t length, double feedback, double damp)
      : buffer_(length, 0.0f), feedback_(feedback), damp_(damp) {}
  float process(float x) {
    const float out = buffer_[index_];
    store_ = static_cast<float>(out * (1.0 - damp_) + store_ * damp_);
    buffer_[index_] = static_cast<float>(x + store_ * feedback_);
    index_ = (index_ + 1) % buffer_.size();
    return out;
  }

 private:
  std::vector<float> buffer_;
  double feedback_, damp_;
  float store_ = 0;
  std::size_t index_ = 0;
};

// One impulse of 1 comes out as -0.5 at once, then 1, 0.5, 0.25 and so on, one buffer length
// apart, which thickens the combs' echoes.
class AllPass {
 public:
  explicit AllPass(std::size_t length) : buffer_(length, 0.0f) {}
  float process(float x) {
    const float delayed = buffer_[index_];
    const float out = delayed - 0.5f * x;
    buffer_[index_] = x + 0.5f * delayed;
    index_ = (index_ + 1) % buffer_.size();
    return out;
  }

 private:
  std::vector<float> buffer_;
  std::size_t index_ = 0;
};

}  // namespace

Wave withRoom(const Wave& dry, double rateHz, double tailSeconds, double mix, double size) {
  // The delay lengths are in samples at 44100 Hz: at 22050 Hz and size 0.6 the scale is 0.3, and
  // 1557 becomes 467. The minimums below keep small rooms from getting an empty buffer.
  const double scale = rateHz / 44100.0 * size;
  const std::array<int, 4> combLengths{1557, 1617, 1491, 1422};
  std::vector<Comb> combs;
  for (int length : combLengths)
    combs.emplace_back(static_cast<std::size_t>(std::max(8.0, length * scale)), 0.80, 0.3);
  AllPass first(static_cast<std::size_t>(std::max(4.0, 556 * scale)));
  AllPass second(static_cast<std::size_t>(std::max(4.0, 441 * scale)));

  Wave out(dry.size() + static_cast<std::size_t>(tailSeconds * rateHz), 0.0f);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float x = i < dry.size() ? dry[i] : 0.0f;
    float wet = 0;
    for (Comb& comb : combs) wet += comb.process(x);
    wet = second.process(first.process(wet * 0.25f));
    out[i] = static_cast<float>(x * (1.0 - mix) + wet * mix);
  }
  return out;
}

void normalise(Wave& wave, double peak) {
  float largest = 0;
  for (float v : wave) largest = std::max(largest, std::fabs(v));
  // Silence has no peak to scale by, and dividing by it would fill the wave with invalid values.
  if (largest <= 0) return;
  const double factor = peak / largest;
  for (float& v : wave) v = static_cast<float>(v * factor);
}

void fadeTail(Wave& wave, double rateHz, double seconds) {
  // A wave shorter than the stretch is taken whole, which keeps the index from running below 0.
  const std::size_t n = std::min(wave.size(), static_cast<std::size_t>(seconds * rateHz));
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i + 1) / static_cast<double>(n);
    wave[wave.size() - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(pi * (1.0 - x)));
  }
  if (!wave.empty()) wave.back() = 0;
}

std::vector<std::int8_t> toSigned8(const Wave& wave, std::uint32_t seed) {
  Noise dither(seed);
  std::vector<std::int8_t> out(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double value = wave[i] * 127.0 + 0.5 * dither.next();
    // The dither moves a value by half a step at most before rounding. The clamp keeps the range
    // symmetric and stops a full-scale peak plus dither from wrapping.
    out[i] = static_cast<std::int8_t>(std::clamp(std::lround(value), -127L, 127L));
  }
  return out;
}

}  // namespace songmaker
