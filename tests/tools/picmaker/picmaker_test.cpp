#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>

#include "tools/picmaker/icon.h"
#include "tools/picmaker/pcx.h"
#include "tools/picmaker/pictures.h"

namespace {

using namespace picmaker;

TEST(PcxTest, RoundTripsRunsAndHighValues) {
  IndexedImage image(130, 3);
  for (int x = 0; x < 130; ++x) {
    image.set(x, 0, x < 100 ? 7 : 200);  // runs longer than 63, runs of a high value
    image.set(x, 1, x % 2 ? 191 : 192);  // single pixels either side of 192
    image.set(x, 2, (x * 37) % 256);
  }
  for (int i = 0; i < 256; ++i)
    image.palette[static_cast<std::size_t>(i)] = {fromDac(i % 64), 3, 255};
  const std::vector<std::uint8_t> file = encodePcx(image);
  EXPECT_EQ(file[0], 10);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(file[66] | file[67] << 8, 130);
  EXPECT_EQ(file[file.size() - 769], 0x0C);
  const IndexedImage back = decodePcx(file);
  EXPECT_EQ(back.pixels(), image.pixels());
  EXPECT_EQ(back.palette, image.palette);
  EXPECT_EQ(image.palette[63].r, 255) << "DAC 63 is stored so that a division by 4 gives 63";
}

TEST(PcxTest, CountsTheBytesTheLoaderReads) {
  // Row 0: 100 sevens = runs of 63 and 37 (4 bytes), 30 of 200 (2 bytes).
  // Row 1: 65 pixels of 192 cost two bytes each, 65 of 191 one byte.
  IndexedImage image(130, 2);
  for (int x = 0; x < 130; ++x) {
    image.set(x, 0, x < 100 ? 7 : 200);
    image.set(x, 1, x % 2 ? 191 : 192);
  }
  EXPECT_EQ(encodedImageBytes(image), 6u + 65 * 2 + 65);

  // 64000 single pixels below 192 take 64000 bytes: with the marker and the
  // palette, 64769. Each lone pixel of 192 or more adds one: 766 still fit.
  IndexedImage full(320, 200);
  for (int i = 0; i < 64000; ++i) full.set(i % 320, i / 320, i % 2);
  for (int k = 0; k < 766; ++k) full.set((k * 2) % 320, (k * 2) / 320, 255);
  EXPECT_EQ(encodePcx(full).size(), 128u + 65535);
  full.set(1532 % 320, 1532 / 320, 255);
  EXPECT_THROW(encodePcx(full), std::runtime_error);
}

std::vector<Picture>& pictures() {
  static std::vector<Picture> all = makePictures(SHOW_FONT_DIR);
  return all;
}

const Picture& picture(const std::string& name) {
  for (const Picture& p : pictures())
    if (p.name == name) return p;
  throw std::runtime_error("no picture " + name);
}

TEST(PicturesTest, FitTheLoaderAndTheirPlaces) {
  const std::vector<std::pair<std::string, std::pair<int, int>>> sizes{
      {"sorva.pcx", {320, 200}}, {"vorlek10.pcx", {640, 100}}, {"pola2.pcx", {320, 200}},
      {"pola.pcx", {320, 200}},  {"nimio.pcx", {320, 200}},    {"kem-m1.pcx", {320, 200}}};
  ASSERT_EQ(pictures().size(), sizes.size());
  for (const auto& [name, size] : sizes) {
    const Picture& p = picture(name);
    EXPECT_EQ(p.image.width(), size.first) << name;
    EXPECT_EQ(p.image.height(), size.second) << name;
    EXPECT_LE(encodePcx(p.image).size() - 128, loaderLimitBytes) << name;
    std::set<int> used(p.image.pixels().begin(), p.image.pixels().end());
    EXPECT_GE(used.size(), 8u) << name << " is a picture, not a blank";
    if (!p.greyLow) continue;
    // Shown under a grey ramp over 0..63: the file's own entries agree, and
    // the picture draws in both ranges.
    for (int i = 0; i < 64; ++i)
      EXPECT_EQ(p.image.palette[static_cast<std::size_t>(i)],
                (Rgb{fromDac(i), fromDac(i), fromDac(i)}))
          << name;
    EXPECT_TRUE(*used.begin() < 64 && *used.rbegin() >= 64) << name;
  }
}

TEST(PicturesTest, TheLoudestSquareOfTheStripsIsAColour) {
  const Rgb square = picture("vorlek10.pcx").image.palette[64];
  EXPECT_FALSE(square.r == square.g && square.g == square.b);
}

TEST(PicturesTest, TheLogoStandsOnTransparentColourZero) {
  const IndexedImage& logo = picture("kem-m1.pcx").image;
  const Rgb rectangles = logo.palette[15];
  EXPECT_FALSE(rectangles.r == rectangles.g && rectangles.g == rectangles.b)
      << "the rectangles have a colour of their own, not white or a grey";
  int ink = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int v = logo.at(x, y);
      if (v == 0) continue;
      ++ink;
      EXPECT_NE(v, 15) << "the logo keeps off the rectangles' white";
      ASSERT_LE(y * 320 + x, 60000) << "the scene shows offsets 1..60000 only";
    }
  }
  EXPECT_GT(ink, 3000);
  EXPECT_EQ(logo.at(0, 0), 0);
  EXPECT_EQ(logo.at(319, 199), 0);
}

TEST(PicturesTest, TheTilesAreMadeForTheAnd) {
  for (const char* name : {"pola2.pcx", "pola.pcx"}) {
    const IndexedImage& image = picture(name).image;
    std::set<int> tile;
    for (int y = 0; y <= 64; ++y)
      for (int x = 0; x <= 64; ++x) tile.insert(image.at(x, y));
    EXPECT_GE(tile.size(), 12u) << name;
    // The AND of any two tile indices is again a pair of levels (thermometer
    // codes: p low bits, q bits from bit 4), the lower of each, and the
    // palette gives that pair its colour: the scene shows only colours made
    // for it.
    const auto thermometer = [](int v) {
      const int p = v & 15, q = v >> 4;
      return (p & (p + 1)) == 0 && (q & (q + 1)) == 0 && q <= 7;
    };
    for (int a : tile)
      for (int b : tile) ASSERT_TRUE(thermometer(a & b)) << name << ": " << a << " & " << b;
  }
}

// The scene's overlay of two zooms of the top-left tile, as it shows at zooms
// z1 and z2: the AND of the two tilings' indices.
std::vector<int> tileOverlay(const IndexedImage& tile, int z1, int z2) {
  const auto source = [](int d, int z, bool mirrored) {
    const int s = ((64 * d) / z) % 64;
    return mirrored ? 64 - s : s;
  };
  std::vector<int> shown;
  for (int y = -99; y < 100; ++y) {
    for (int x = -158; x < 160; ++x) {
      const auto at = [&](int z) {
        return tile.at(source(std::abs(x), z, x < 0), source(std::abs(y), z, y < 0));
      };
      shown.push_back(at(z1) & at(z2));
    }
  }
  return shown;
}

TEST(PicturesTest, TheStarTileSurvivesTheOverlayAndStaysDark) {
  const IndexedImage& image = picture("pola.pcx").image;
  double lit = 0, light = 0;
  int frames = 0;
  for (int z1 = 26; z1 <= 102; z1 += 7) {
    for (int z2 = 29; z2 <= 102; z2 += 9) {
      const std::vector<int> shown = tileOverlay(image, z1, z2);
      for (const int v : shown) {
        const double l = relativeLuminance(image.palette[static_cast<std::size_t>(v)]);
        lit += l >= 0.05;
        light += l;
        // The interludes' triangles set entries 1 and 15 while the tile may
        // still be on the screen.
        ASSERT_NE(v, 1) << "zooms " << z1 << ", " << z2;
        ASSERT_NE(v, 15) << "zooms " << z1 << ", " << z2;
      }
      frames += static_cast<int>(shown.size());
    }
  }
  EXPECT_GE(lit / frames, 0.15) << "broad shapes, not thin strokes, survive the AND";
  EXPECT_LE(light / frames, 0.035) << "dim shades: the interludes cut to it from black";
}

TEST(PicturesTest, TheEnlargedQuarterStaysBelowAFlash) {
  // The flash doubles columns 0..159, rows 0..99 to the whole screen, from a
  // view that is mostly black: its mean luminance is the step it makes.
  const IndexedImage& image = picture("nimio.pcx").image;
  double light = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x)
      light += relativeLuminance(image.palette[static_cast<std::size_t>(image.at(x, y))]);
  EXPECT_LT(light / (160 * 100), 0.1);
}

TEST(PicturesTest, TheFlashWordsLieInTheBandsAndTheEnlargedQuarter) {
  const IndexedImage& image = picture("nimio.pcx").image;
  for (int band = 0; band < 3; ++band) {
    int ink = 0, outside = 0;
    for (int y = band * 40; y < band * 40 + 40; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int v = image.at(x, y);
        if (v < 64 || v > 127) continue;  // the words' gold
        (x < 160 ? ink : outside) += 1;
      }
    }
    EXPECT_GT(ink, 500) << "band " << band;
    EXPECT_EQ(outside, 0) << "band " << band;
  }
}

TEST(PicturesTest, TheSameFontsGiveTheSameBytes) {
  const std::vector<Picture> again = makePictures(SHOW_FONT_DIR);
  for (std::size_t i = 0; i < again.size(); ++i)
    EXPECT_EQ(encodePcx(again[i].image), encodePcx(pictures()[i].image)) << again[i].name;
}

// Two letters side by side, a column apart: the icon is the first alone,
// centred, on a transparent ground.
TEST(IconTest, CutsTheFirstLetterOnATransparentGround) {
  picmaker::IndexedImage logo(40, 30);
  logo.palette[5] = {200, 100, 50};
  logo.palette[6] = {10, 20, 30};
  for (int y = 5; y < 17; ++y) {
    for (int x = 10; x < 18; ++x) logo.set(x, y, 5);  // the first letter, 8 x 12
    for (int x = 19; x < 30; ++x) logo.set(x, y, 6);  // the next, touching the square
  }
  constexpr int size = 16;
  const std::vector<std::uint8_t> icon = picmaker::logoIcon(logo, size);
  ASSERT_EQ(icon.size(), std::size_t{size * size * 4});
  const auto pixel = [&](int x, int y) {
    return &icon[static_cast<std::size_t>((y * size + x) * 4)];
  };
  // The letter fills the height (less the margin), so its middle is opaque and its colour.
  EXPECT_EQ(pixel(8, 8)[3], 255);
  EXPECT_EQ(pixel(8, 8)[0], 200);
  EXPECT_EQ(pixel(8, 2)[3], 255);
  EXPECT_EQ(pixel(8, 1)[3], 0);
  // Beside it, where the square reaches the next letter's columns, nothing.
  for (int y = 0; y < size; ++y) {
    EXPECT_EQ(pixel(0, y)[3], 0) << y;
    EXPECT_EQ(pixel(size - 1, y)[3], 0) << y;
  }
  EXPECT_THROW(picmaker::logoIcon(picmaker::IndexedImage(8, 8), size), std::runtime_error);
}

}  // namespace
