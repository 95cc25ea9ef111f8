/*
 * Fills stretches of a palette with blended colours, working in DAC steps and storing 8-bit
 * values, and measures how bright a stored colour looks.
 */
#include "tools/picmaker/indexed_image.h"

#include <cmath>

namespace picmaker {

void paletteRamp(Palette& palette, int first, int last, std::array<double, 3> from,
                 std::array<double, 3> to) {
  for (int i = first; i <= last; ++i) {
    // A ramp of one entry takes the from colour; the test avoids dividing zero by zero.
    const double t = last == first ? 0.0 : static_cast<double>(i - first) / (last - first);
    const auto mix = [&](int k) {
      return static_cast<int>(std::lround(from[k] + (to[k] - from[k]) * t));
    };
    palette[static_cast<std::size_t>(i)] = {fromDac(mix(0)), fromDac(mix(1)), fromDac(mix(2))};
  }
}

double relativeLuminance(Rgb colour) {
  const auto linear = [](std::uint8_t v) {
    const double c = v / 255.0;
    // The sRGB curve is a straight line near black and a power above it.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

void greyRamp(Palette& palette) {
  paletteRamp(palette, 0, 63, {0, 0, 0}, {63, 63, 63});
}

}  // namespace picmaker
