#include "platform/line_output.h"

#include <algorithm>

namespace platform {

namespace {
// 2 pi times the corner in 2^-20 Hz, rounded: the one constant the
// coefficients come from, so they are exact integers on any machine.
constexpr std::int64_t cornerOmegaQ20 = 13'176'795;
static_assert(LineOutput::cornerHz == 2, "cornerOmegaQ20 is 2 pi * 2 Hz * 2^20");
constexpr int outShift = 16;
constexpr int leakShift = 32;
}  // namespace

LineOutput::LineOutput(std::int64_t frames, std::int64_t seconds) {
  setRate(frames, seconds);
}

void LineOutput::setRate(std::int64_t frames, std::int64_t seconds) {
  // 1 - a = T / (RC + T) = w S / (F + w S), with T = S / F and RC = 1 / w.
  const std::int64_t ws = cornerOmegaQ20 * seconds;
  const std::int64_t whole = (frames << 20) + ws;
  leak_ = ((ws << leakShift) + whole / 2) / whole;
}

void LineOutput::filter(std::int16_t* stereo, std::size_t frames) {
  // The output stays within twice the input's range, so every product is
  // below 2^56.
  for (std::size_t side = 0; side < 2; ++side) {
    std::int32_t lastIn = lastIn_[side];
    std::int64_t y = lastOut_[side];
    for (std::size_t i = side; i < 2 * frames; i += 2) {
      const std::int32_t x = stereo[i];
      const std::int64_t s = y + (std::int64_t{x - lastIn} << outShift);
      y = s - ((s * leak_ + (std::int64_t{1} << (leakShift - 1))) >> leakShift);
      lastIn = x;
      const std::int64_t out = (y + (std::int64_t{1} << (outShift - 1))) >> outShift;
      stereo[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(out, -32768, 32767));
    }
    lastIn_[side] = lastIn;
    lastOut_[side] = y;
  }
}

}  // namespace platform
