// Signal building blocks for the song's instruments: deterministic noise,
// filters, envelopes, a small room, and the conversion to the 8-bit sample
// data a tracker module stores.
#pragma once

#include <cstdint>
#include <vector>

namespace songmaker {

using Wave = std::vector<float>;

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// White noise from a fixed seed: the same sequence on every build.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  float next();  // uniform in [-1, 1)

 private:
  std::uint32_t state_;
};

// Trapezoidal state-variable filter; all three outputs from one update.
class StateVariableFilter {
 public:
  struct Outputs {
    float low;
    float band;
    float high;
  };
  // q is the resonance quality (0.5 gentle, 0.707 flat, higher rings).
  void set(double cutoffHz, double q, double rateHz);
  Outputs process(float x);

 private:
  double g_ = 0, k_ = 2, a1_ = 0, a2_ = 0, a3_ = 0;
  double s1_ = 0, s2_ = 0;
};

// The amplitude of a one-pole low-pass at `hz` for a partial at `partialHz`,
// raised to `order` (two for a 12 dB slope), with a resonant bump of `resonance`
// near the cutoff: shapes additive spectra as a filter would.
double lowPassGain(double partialHz, double hz, int order, double resonance);

// Smooth step from 0 to 1 over [0, length]; exactly 1 after it.
double smoothRise(double t, double length);

// Goes from `from` to `to` over `length` seconds along an exponential-like curve
// and reaches `to` exactly at the end, so a tone is periodic after it.
double settle(double t, double length, double from, double to);

// Schroeder room (four combs, two all-passes) mixed into a copy of `dry` that is
// extended by `tailSeconds`.
Wave withRoom(const Wave& dry, double rateHz, double tailSeconds, double mix, double size);

// Scales so the largest magnitude is `peak` (a silent wave stays silent).
void normalise(Wave& wave, double peak);

// Multiplies the last `seconds` by a falling half cosine so a one-shot ends in 0.
void fadeTail(Wave& wave, double rateHz, double seconds);

// 8-bit signed values with a light rectangular dither from a fixed seed.
std::vector<std::int8_t> toSigned8(const Wave& wave, std::uint32_t seed);

}  // namespace songmaker
