// A picture as the show stores it: one palette index per pixel and a
// 256-entry palette of 8-bit red, green, blue.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace picmaker {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 256>;

// An 8-bit colour from a 6-bit DAC value (0..63), so that the loader's
// division by four gives the value back.
constexpr std::uint8_t fromDac(int v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 63 ? 255 : v * 4 + v / 16);
}

class IndexedImage {
 public:
  IndexedImage(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }
  void set(int x, int y, int value) { pixels_[index(x, y)] = static_cast<std::uint8_t>(value); }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  Palette palette{};

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

// Entries first..last become a ramp from `from` to `to` (DAC values 0..63).
void paletteRamp(Palette& palette, int first, int last, std::array<double, 3> from,
                 std::array<double, 3> to);

// The relative luminance (0..1) of a colour as the screen shows it: sRGB
// decoded to linear light, weighted as the eye weighs red, green and blue.
double relativeLuminance(Rgb colour);

// Entry i = (i, i, i) for i in 0..63: the grey ramp several scenes put over
// the DAC, so a picture shown there is drawn in its own palette as it is seen.
void greyRamp(Palette& palette);

}  // namespace picmaker
