// A test tone as the card hands its output over: 16-bit stereo frames, the
// right channel the left one inverted, at 12000 of 32767.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

inline std::vector<std::int16_t> testTone(double hz, double rate, std::size_t frames) {
  std::vector<std::int16_t> out(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(
        std::lround(12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    out[2 * i] = v;
    out[2 * i + 1] = static_cast<std::int16_t>(-v);
  }
  return out;
}
