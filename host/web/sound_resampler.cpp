#include "host/web/sound_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host::web {

namespace {

constexpr int fullBandTaps = 16;  // weights on each side when not reducing the rate
constexpr int phases = 256;       // fractional offsets the weights are kept for
constexpr double passband = 0.9;  // of the lower of the two Nyquist frequencies
constexpr double kaiserBeta = 8.0;
constexpr float sampleScale = 1.0f / 32768;

double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

double sinc(double x) {
  if (x == 0) return 1;
  const double a = std::numbers::pi * x;
  return std::sin(a) / a;
}

}  // namespace

SoundResampler::SoundResampler(double outputRateHz) : outputRate_(outputRateHz) {}

void SoundResampler::process(const std::int16_t* stereo, std::size_t frames, double inputRateHz,
                             std::vector<float>& out) {
  if (frames == 0) return;
  if (inputRateHz != inputRate_) startSegment(inputRateHz);
  history_.reserve(history_.size() + 2 * frames);
  for (std::size_t i = 0; i < 2 * frames; ++i) history_.push_back(stereo[i] * sampleScale);
  received_ += static_cast<std::int64_t>(frames);
  produce(out);
}

void SoundResampler::startSegment(double inputRateHz) {
  Segment next;
  next.firstInput = received_;
  if (inputRate_ != 0) {
    next.firstOutput =
        segment_.firstOutput + static_cast<double>(received_ - segment_.firstInput) / segment_.step;
  }
  next.step = inputRateHz / outputRate_;
  segment_ = next;
  inputRate_ = inputRateHz;
  buildKernel();
}

// Weights for the input frames floor(p) - taps + 1 .. floor(p) + taps around
// position p, for each fractional part of p in steps of 1 / phases. Reducing
// the rate narrows the band and widens the filter by the same factor.
void SoundResampler::buildKernel() {
  const double ratio = std::min(1.0, outputRate_ / inputRate_);
  const double cutoff = passband * ratio;
  taps_ = static_cast<int>(std::ceil(fullBandTaps / ratio));
  const int width = 2 * taps_;
  kernel_.assign(static_cast<std::size_t>((phases + 1) * width), 0.0f);
  for (int ph = 0; ph <= phases; ++ph) {
    const double frac = static_cast<double>(ph) / phases;
    double sum = 0;
    std::vector<double> w(static_cast<std::size_t>(width));
    for (int k = 0; k < width; ++k) {
      const double x = (k - taps_ + 1) - frac;
      const double r = x / taps_;
      const double window = r * r < 1 ? besselI0(kaiserBeta * std::sqrt(1 - r * r)) : 0;
      w[static_cast<std::size_t>(k)] = cutoff * sinc(cutoff * x) * window;
      sum += w[static_cast<std::size_t>(k)];
    }
    // Unity gain at every phase: a constant input comes out unchanged.
    for (int k = 0; k < width; ++k) {
      kernel_[static_cast<std::size_t>(ph * width + k)] =
          static_cast<float>(w[static_cast<std::size_t>(k)] / sum);
    }
  }
}

float SoundResampler::inputAt(std::int64_t index, int channel) const {
  if (index < 0) return 0;  // before the first frame: silence
  return history_[static_cast<std::size_t>(2 * (index - historyStart_) + channel)];
}

void SoundResampler::produce(std::vector<float>& out) {
  const bool aligned =
      segment_.step == 1 && segment_.firstOutput == std::floor(segment_.firstOutput);
  const int width = 2 * taps_;
  for (;;) {
    const double p = static_cast<double>(segment_.firstInput) +
                     (static_cast<double>(produced_) - segment_.firstOutput) * segment_.step;
    const auto base = static_cast<std::int64_t>(std::floor(p));
    if (aligned) {
      if (base >= received_) break;
      out.push_back(inputAt(base, 0));
      out.push_back(inputAt(base, 1));
    } else {
      if (base + taps_ >= received_) break;
      const double f = (p - static_cast<double>(base)) * phases;
      const int ph = std::min(phases - 1, static_cast<int>(f));
      const auto t = static_cast<float>(f - ph);
      const float* a = &kernel_[static_cast<std::size_t>(ph * width)];
      const float* b = a + width;
      float left = 0;
      float right = 0;
      const std::int64_t first = base - taps_ + 1;
      for (int k = 0; k < width; ++k) {
        const float weight = a[k] + t * (b[k] - a[k]);
        left += weight * inputAt(first + k, 0);
        right += weight * inputAt(first + k, 1);
      }
      out.push_back(left);
      out.push_back(right);
    }
    ++produced_;
  }
  // Keep what the next output frame's filter still reaches back to.
  const double next = static_cast<double>(segment_.firstInput) +
                      (static_cast<double>(produced_) - segment_.firstOutput) * segment_.step;
  const std::int64_t keepFrom =
      std::max(historyStart_, static_cast<std::int64_t>(std::floor(next)) - taps_);
  if (keepFrom - historyStart_ > 4096) {
    history_.erase(history_.begin(),
                   history_.begin() + static_cast<std::ptrdiff_t>(2 * (keepFrom - historyStart_)));
    historyStart_ = keepFrom;
  }
}

}  // namespace host::web
