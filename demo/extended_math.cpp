#include "demo/extended_math.h"

std::int32_t roundedSqrt(std::uint32_t n) {
  auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  // (r + 1/2)^2 = r^2 + r + 1/4, so n rounds up exactly when n - r^2 > r.
  return static_cast<std::int32_t>(n - r * r > r ? r + 1 : r);
}
