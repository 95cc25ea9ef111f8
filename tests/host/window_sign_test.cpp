/*
 * Draws signs onto plain RGB frames in memory and checks the bytes for darkening, centring, edging
 * and the handling of special characters.
 */
#include "host/window_sign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/frame_image.h"

namespace {

// The columns of the middle row band that hold white.
std::vector<int> whiteColumns(const std::vector<std::uint8_t>& rgb) {
  std::vector<int> columns;
  for (int x = 0; x < host::frameWidth; ++x) {
    for (int y = 80; y < 120; ++y) {
      // Red alone will do: the grey background of 200 has been darkened to 75, so 255 comes from
      // the lettering.
      if (rgb[static_cast<std::size_t>(3 * (y * host::frameWidth + x))] == 255) {
        columns.push_back(x);
        // One entry per column, in ascending order, so front() and back() are the word's outer
        // edges.
        break;
      }
    }
  }
  return columns;
}

TEST(WindowSign, DarkensThePictureAndCentresTheWord) {
  std::vector<std::uint8_t> rgb(host::rgbFrameBytes, 200);
  host::drawSign(rgb.data(), "paused");
  EXPECT_EQ(rgb[0], 75) << "the picture darkened to 3/8";
  const std::vector<int> white = whiteColumns(rgb);
  ASSERT_FALSE(white.empty());
  EXPECT_NEAR((white.front() + white.back()) / 2.0, host::frameWidth / 2.0, 9);
  // Edged in black, so it reads on white too.
  EXPECT_NE(std::find(rgb.begin(), rgb.end(), 0), rgb.end());
}

TEST(WindowSign, TheEllipsisIsThreeDotsAndUnknownLettersAreLeftOut) {
  std::vector<std::uint8_t> a(host::rgbFrameBytes, 0), b(host::rgbFrameBytes, 0);
  host::drawSign(a.data(), "jumping\u2026");
  host::drawSign(b.data(), "jumping...");
  EXPECT_EQ(a, b);
  std::vector<std::uint8_t> c(host::rgbFrameBytes, 0);
  // Left out means taking no width either: space kept for ! and ? would shift the centred word.
  host::drawSign(c.data(), "jumping...!?");
  EXPECT_EQ(a, c);
}

}  // namespace
