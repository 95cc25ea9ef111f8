/*
 * Pins down how a screen of palette indices and its DAC become a hash, RGB bytes and ARGB words,
 * using fixed numbers and small hand-made inputs.
 */
#include "host/frame_image.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace host {
namespace {

std::uint64_t fnvOf(std::string_view text) {
  return fnv1a64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(FrameImage, HashIsFnv1a64OfTheScreenThenTheDac) {
  // Published test vectors of FNV-1a 64.
  EXPECT_EQ(fnvOf(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnvOf("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnvOf("foobar"), 0x85944171f73967e8ull);

  std::vector<std::uint8_t> pixels(platform::screenBytes);
  std::vector<std::uint8_t> dac(platform::dacBytes);
  // 31 is odd, so the low byte takes all 256 values before it repeats.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31);
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
  std::vector<std::uint8_t> joined = pixels;
  joined.insert(joined.end(), dac.begin(), dac.end());
  // Two separate buffers must hash like one run of bytes, with nothing between screen and DAC.
  EXPECT_EQ(frameHash(pixels.data(), dac.data()), fnv1a64(joined));
  // A change in the DAC alone changes the hash.
  dac[767] ^= 1;
  EXPECT_NE(frameHash(pixels.data(), dac.data()), fnv1a64(joined));
}

TEST(FrameImage, DacLevelsSpanBlackToFullWhite) {
  EXPECT_EQ(dacLevel(0), 0);
  EXPECT_EQ(dacLevel(63), 255);
  // Shifting left by two alone would give 128 here and 252 for 63.
  EXPECT_EQ(dacLevel(32), 130);
  EXPECT_EQ(dacLevel(0xC0 | 63), 255);  // only six bits count
  for (int v = 1; v < 64; ++v)
    EXPECT_GT(dacLevel(static_cast<std::uint8_t>(v)), dacLevel(static_cast<std::uint8_t>(v - 1)));
}

TEST(FrameImage, PixelsTakeTheirColourFromTheDac) {
  std::vector<std::uint8_t> pixels(platform::screenBytes, 0);
  std::vector<std::uint8_t> dac(platform::dacBytes, 0);
  pixels[0] = 5;
  pixels[63999] = 255;
  // Three bytes per entry: 5 * 3 = 15 is red, then green, then blue; entry 255 starts at 765.
  dac[15] = 63;  // entry 5: red
  dac[16] = 0;
  dac[17] = 32;
  dac[767] = 63;  // entry 255: blue
  std::vector<std::uint8_t> rgb(rgbFrameBytes);
  toRgb(pixels.data(), dac.data(), rgb.data());
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 130);
  EXPECT_EQ(rgb[3], 0);  // pixel 1 is entry 0, black
  EXPECT_EQ(rgb[3 * 63999 + 2], 255);
  std::vector<std::uint32_t> argb(platform::screenBytes);
  toArgb(pixels.data(), dac.data(), argb.data());
  // Opaque alpha in the top byte, then red 255, green 0 and blue 130 (0x82).
  EXPECT_EQ(argb[0], 0xFFFF0082u);
  EXPECT_EQ(argb[1], 0xFF000000u);
  EXPECT_EQ(argb[63999], 0xFF0000FFu);
}

}  // namespace
}  // namespace host
