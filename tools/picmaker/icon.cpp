/*
 * Cuts the first letter out of a logo and scales it to a square RGBA icon. A scan for ink gives
 * the letter's box, a slightly larger square is centred on it, and each output pixel averages 16
 * samples from that square. Samples that miss the letter's ink count only towards transparency.
 */
#include "tools/picmaker/icon.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace picmaker {

namespace {

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
};

// The first letter: the first columns with ink above the subtitle, up to
// the next empty column, and the rows of those columns that have ink.
Box firstLetter(const IndexedImage& logo) {
  // Leaves out the lower third, where the subtitle would join the letters' columns: a height of
  // 200 gives rows 0..132.
  const int rows = logo.height() * 2 / 3;
  const auto columnInked = [&](int x) {
    for (int y = 0; y < rows; ++y)
      if (logo.at(x, y) != 0) return true;
    return false;
  };
  int left = 0;
  while (left < logo.width() && !columnInked(left)) ++left;
  if (left == logo.width()) throw std::runtime_error("the logo is empty");
  int right = left;
  while (right < logo.width() && columnInked(right)) ++right;
  // Starts as an inside-out box; column left is known to hold ink, so both values are replaced.
  int top = rows, bottom = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = left; x < right; ++x) {
      if (logo.at(x, y) == 0) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  return {left, top, right, bottom};
}

}  // namespace

std::vector<std::uint8_t> logoIcon(const IndexedImage& logo, int size) {
  const Box letter = firstLetter(logo);
  constexpr int margin = 2;
  // For columns 20..79 and rows 52..117 the box is 60 x 66, so side is 70 and the square starts at
  // (15, 50), two pixels above the letter.
  const int side = std::max(letter.right - letter.left, letter.bottom - letter.top) + 2 * margin;
  const double left = (letter.left + letter.right - side) / 2.0;
  const double top = (letter.top + letter.bottom - side) / 2.0;
  constexpr int samples = 4;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int inked = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the output pixel. floor matters left of the
          // picture: a plain cast would turn -0.5 into column 0.
          const int px =
              static_cast<int>(std::floor(left + (x + (sx + 0.5) / samples) * side / size));
          const int py =
              static_cast<int>(std::floor(top + (y + (sy + 0.5) / samples) * side / size));
          // Only the letter: its neighbours' rims may reach into the square.
          if (px < letter.left || px >= letter.right || !logo.inside(px, py) ||
              logo.at(px, py) == 0)
            continue;
          const Rgb c = logo.palette[logo.at(px, py)];
          ++inked;
          r += c.r;
          g += c.g;
          b += c.b;
        }
      }
      std::uint8_t* out = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
      // The vector starts zeroed, so the pixel stays fully transparent, and the divisions below
      // never meet a zero.
      if (inked == 0) continue;
      // Divided by the inked samples, not by 16, so edges keep their full colour and only alpha
      // fades: 4 inked samples give alpha 63.
      out[0] = static_cast<std::uint8_t>(r / inked);
      out[1] = static_cast<std::uint8_t>(g / inked);
      out[2] = static_cast<std::uint8_t>(b / inked);
      out[3] = static_cast<std::uint8_t>(inked * 255 / (samples * samples));
    }
  }
  return rgba;
}

}  // namespace picmaker
