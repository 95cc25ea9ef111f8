// The board's line output: the chip's saturated sum reaches the amplifier
// through coupling capacitors, which pass no DC. A first-order high-pass, an
// RC pair discretised by backward Euler, y[n] = a (y[n-1] + x[n] - x[n-1])
// with a = RC / (RC + T), in integers, so that every build makes the same
// samples from the same sum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class LineOutput {
 public:
  // The corner: a step settles within a second (a time constant of 80 ms),
  // and 20 Hz loses 0.04 dB.
  static constexpr int cornerHz = 2;

  // Frames come at `frames` every `seconds` seconds (the card's 617400 every
  // voice count); the capacitors keep their charge across a change of rate.
  // Discharged, as at power-on.
  explicit LineOutput(std::int64_t frames = 44'100, std::int64_t seconds = 1);
  void setRate(std::int64_t frames, std::int64_t seconds);
  // Filters stereo frames (left, right) in place, saturated to 16 bits.
  void filter(std::int16_t* stereo, std::size_t frames);

 private:
  // 1 - a, in 2^-32.
  std::int64_t leak_ = 0;
  // Per side: the last input, and the last output in 2^-16.
  std::array<std::int32_t, 2> lastIn_{};
  std::array<std::int64_t, 2> lastOut_{};
};

}  // namespace platform
