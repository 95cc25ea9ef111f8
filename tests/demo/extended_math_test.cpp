// The co-processor's arithmetic: rounding to nearest with ties to even,
// truncation, the sine tables' steps, and the integer rounded square root.
#include <gtest/gtest.h>

#include <cstdint>

#include "demo/extended_math.h"

namespace {

TEST(ExtendedMath, RoundingIsToNearestWithTiesToEven) {
  EXPECT_EQ(roundEven(2.5L), 2);
  EXPECT_EQ(roundEven(3.5L), 4);
  EXPECT_EQ(roundEven(-2.5L), -2);
  EXPECT_EQ(roundEven(-2.6L), -3);
  EXPECT_EQ(truncToZero(-2.9L), -2);
  EXPECT_EQ(truncToZero(2.9L), 2);
  EXPECT_EQ(sine256(40, 64), 40);
  EXPECT_EQ(cosine256(40, 128), -40);
}

TEST(ExtendedMath, IntegerRoundedSquareRootIsTheExtendedOne) {
  for (std::uint32_t n = 0; n < (1u << 20); ++n) {
    ASSERT_EQ(roundedSqrt(n), roundEven(sqrtl(static_cast<long double>(n)))) << n;
  }
  for (std::uint64_t n = 1u << 20; n <= 0xFFFFFFFFu; n = n * 1103 / 1000 + 7) {
    for (const std::uint64_t m : {n, n + 1, n - 1}) {
      const auto v = static_cast<std::uint32_t>(m);
      ASSERT_EQ(roundedSqrt(v), roundEven(sqrtl(static_cast<long double>(v)))) << v;
    }
  }
  EXPECT_EQ(roundedSqrt(0xFFFFFFFFu), 65536);
}

}  // namespace
