// The co-processor's arithmetic as the scenes and preparations use it. Reals
// are long double (the x87's extended precision), evaluated in the order the
// formulas are written, and stored to integers rounding to nearest with ties
// to even, or truncating where a scene truncates.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

inline constexpr long double pi = std::numbers::pi_v<long double>;

inline std::int32_t roundEven(long double value) {
  return static_cast<std::int32_t>(nearbyintl(value));
}
inline std::int32_t truncToZero(long double value) {
  return static_cast<std::int32_t>(truncl(value));
}
// round(amplitude * sin(k * pi / 128)) and the same with cos: the sine tables
// of 256 steps the preparations put into waveTable1 and waveTable2.
inline std::int16_t sine256(long double amplitude, int k) {
  return static_cast<std::int16_t>(roundEven(amplitude * sinl(k * pi / 128)));
}
inline std::int16_t cosine256(long double amplitude, int k) {
  return static_cast<std::int16_t>(roundEven(amplitude * cosl(k * pi / 128)));
}

// round(sqrt(n)) in integers. It equals roundEven(sqrtl(n)): the square root
// of an integer below 2^32 is never a half, nor within an extended-precision
// step of one, so neither a tie nor a rounding slip can arise.
std::int32_t roundedSqrt(std::uint32_t n);
