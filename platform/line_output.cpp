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

namespace {
// One frame of one side: the new output in 2^-16 from the last one and the
// input's step.
std::int64_t step(std::int64_t y, std::int32_t dx, std::int64_t leak) {
  const std::int64_t s = y + (std::int64_t{dx} << outShift);
  return s - ((s * leak + (std::int64_t{1} << (leakShift - 1))) >> leakShift);
}

std::int16_t narrow(std::int64_t y) {
  const std::int64_t out = (y + (std::int64_t{1} << (outShift - 1))) >> outShift;
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(out, -32768, 32767));
}
}  // namespace

void LineOutput::filter(std::int16_t* stereo, std::size_t frames) {
  // The output stays within twice the input's range, so every product is
  // below 2^56. Both sides in one pass: two chains of dependent steps that
  // the processor runs side by side.
  std::int32_t inLeft = lastIn_[0], inRight = lastIn_[1];
  std::int64_t left = lastOut_[0], right = lastOut_[1];
  for (std::size_t i = 0; i < 2 * frames; i += 2) {
    const std::int32_t x0 = stereo[i], x1 = stereo[i + 1];
    left = step(left, x0 - inLeft, leak_);
    right = step(right, x1 - inRight, leak_);
    inLeft = x0;
    inRight = x1;
    stereo[i] = narrow(left);
    stereo[i + 1] = narrow(right);
  }
  lastIn_ = {inLeft, inRight};
  lastOut_ = {left, right};
}

}  // namespace platform
