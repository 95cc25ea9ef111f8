// The co-processor's arithmetic as the scenes and preparations use it. Reals
// are long double (the x87's extended precision), evaluated in the order the
// formulas are written, and stored to integers rounding to nearest with ties
// to even, or truncating where a scene truncates.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

// Every formula's result depends on holding at least the x87's 64 bits: where
// long double is a plain double, hundreds of the ripple's truncations differ.
static_assert(LDBL_MANT_DIG >= 64, "long double must hold the x87's 64-bit mantissa or more");

// The co-processor's own pi (FLDPI): the 64-bit mantissa nearest to it. Written
// out, since libc++ 14 gives pi_v<long double> only a double's precision and a
// wider long double would hold more bits than the x87 had.
inline constexpr long double pi = 0xc.90fdaa22168c235p-2L;

// A result as the co-processor holds it: rounded to its 64-bit mantissa, ties
// to even. Where long double is the x87's own this changes nothing; where it is
// wider (WebAssembly's has 113 bits) a formula whose exact value is an integer
// then lands on the same side of it as on the x87.
inline long double extended(long double value) {
  if constexpr (LDBL_MANT_DIG == 64) {
    return value;
  } else {
    if (value == 0 || !std::isfinite(value)) return value;
    int exponent = 0;
    const long double mantissa = frexpl(value, &exponent);
    return ldexpl(nearbyintl(ldexpl(mantissa, 64)), exponent - 64);
  }
}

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
