#include "tools/picmaker/pictures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "tools/picmaker/lettering.h"

namespace picmaker {

namespace {

constexpr double pi = 3.14159265358979323846;

// Deterministic value noise: a hash of the lattice point, smoothly blended.
double lattice(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0;
}

double valueNoise(double x, double y, std::uint32_t seed) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
  const double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double fbm(double x, double y, std::uint32_t seed, int octaves = 4) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * valueNoise(x, y, seed + static_cast<std::uint32_t>(o) * 101u);
    norm += amp;
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

// Hue, saturation, value (all 0..1) as a palette entry.
Rgb hsv(double h, double s, double v) {
  h = (h - std::floor(h)) * 6.0;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = v, g = t, b = p;
  switch (sector) {
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    case 5:
      r = v, g = p, b = q;
      break;
    default:
      break;
  }
  const auto dac = [](double c) { return fromDac(static_cast<int>(std::lround(c * 63))); };
  return {dac(r), dac(g), dac(b)};
}

int clampIndex(double v, int first, int last) {
  return std::clamp(static_cast<int>(std::lround(v)), first, last);
}

std::string fontPath(const std::string& dir, const std::string& file) {
  return dir + "/" + file;
}

// The largest size up to `most` pixels at which `text` is at most `width` wide.
int fittingSize(const Font& font, const std::string& text, int most, int width) {
  int size = most;
  while (size > 8 && font.render(text, size, size * 2, size).width() > width) --size;
  return size;
}

// ---------------------------------------------------------------- sorva
// The title: a rose of rainbow rings around (33, 100), the point the mirror
// lens shows at the centre of the screen, on grey marble; the name at the right.
IndexedImage sorva(const std::string& fontDir) {
  IndexedImage img(320, 200);
  greyRamp(img.palette);
  for (int i = 0; i < 128; ++i)
    img.palette[static_cast<std::size_t>(64 + i)] =
        hsv(i / 128.0, 0.8, 0.55 + 0.45 * (i % 16) / 15.0);
  paletteRamp(img.palette, 192, 223, {10, 4, 34}, {40, 54, 63});
  paletteRamp(img.palette, 224, 239, {63, 48, 8}, {40, 12, 4});
  paletteRamp(img.palette, 240, 255, {4, 2, 10}, {20, 10, 30});

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double m = fbm(x / 46.0, y / 46.0, 7);
      const double vein = 0.5 + 0.5 * std::sin((x + 70 * m) / 11.0 + y / 23.0);
      int value = clampIndex(6 + 44 * std::pow(vein, 1.6) + 10 * m, 0, 63);
      const double dx = x - 33.0, dy = y - 100.0;
      const double r = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx);
      const double petal = r + 5.0 * std::sin(7 * angle) + 2.0 * std::sin(13 * angle + r / 9);
      if (petal < 104) {
        const int band = static_cast<int>(petal / 8);
        const double within = petal / 8 - band;
        if (within < 0.74) {
          const int turn = static_cast<int>((angle + pi) / (2 * pi) * 24);
          value = 64 + (band * 11 + turn * 3 + static_cast<int>(within * 16)) % 128;
        }
      }
      img.set(x, y, value);
    }
  }

  const Font bold(fontPath(fontDir, "DejaVuSans-Bold.ttf"));
  const int size = fittingSize(bold, "VORLEK", 60, 180);
  const Coverage title = bold.render("VORLEK", size, 200, 112, 2);
  const Coverage rim = title.grown(2.5);
  const int left = 225 - title.width() / 2;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < title.width(); ++x) {
      if (!img.inside(left + x, y)) continue;
      if (title.at(x, y) >= 0.5f) {
        img.set(left + x, y, clampIndex(192 + (y - 112 + size) * 31.0 / size, 192, 223));
      } else if (rim.at(x, y) >= 0.5f) {
        img.set(left + x, y, clampIndex(224 + (y - 112 + size) * 15.0 / (size + 6), 224, 239));
      }
    }
  }
  const Font book(fontPath(fontDir, "DejaVuSans.ttf"));
  const Coverage line = book.render("sound and light", 15, 200, 140, 1);
  const int lineLeft = 225 - line.width() / 2;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < line.width(); ++x)
      if (line.at(x, y) >= 0.45f && img.inside(lineLeft + x, y)) img.set(lineLeft + x, y, 63);
  return img;
}

// ---------------------------------------------------------------- vorlek10
// A 640x100 panorama at dusk: sky, stars, a striped sun, two mountain ridges
// and a glowing grid floor.
IndexedImage vorlek10() {
  IndexedImage img(640, 100);
  greyRamp(img.palette);
  img.palette[64] = {fromDac(63), fromDac(44), fromDac(10)};  // the loudest beat's square
  paletteRamp(img.palette, 65, 96, {4, 1, 14}, {30, 6, 36});
  paletteRamp(img.palette, 97, 127, {32, 7, 36}, {63, 34, 14});
  paletteRamp(img.palette, 128, 159, {63, 62, 24}, {63, 12, 40});
  paletteRamp(img.palette, 160, 175, {26, 8, 38}, {14, 4, 26});
  paletteRamp(img.palette, 176, 191, {10, 2, 20}, {4, 1, 10});
  paletteRamp(img.palette, 192, 207, {63, 16, 52}, {14, 46, 63});
  paletteRamp(img.palette, 208, 223, {3, 0, 8}, {10, 2, 20});
  paletteRamp(img.palette, 224, 255, {63, 63, 40}, {63, 63, 63});

  constexpr int horizon = 64;
  const auto farRidge = [](int x) {
    return 44 + 10 * fbm(x / 70.0, 0.5, 21, 5) + 4 * std::sin(x / 41.0);
  };
  const auto nearRidge = [](int x) {
    return 55 + 6 * fbm(x / 38.0, 3.5, 33, 5) + 2 * std::sin(x / 23.0 + 1);
  };
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 640; ++x) {
      int value = 65 + (y * 62) / (horizon - 1);
      if (y < 48 && lattice(x, y, 5) > 0.994) value = 34 + static_cast<int>(lattice(y, x, 6) * 29);
      const double sx = x - 330.0, sy = y - 36.0;
      if (sx * sx + sy * sy < 30.0 * 30.0) {
        const int stripe = y - 38;  // gaps that widen towards the horizon
        if (stripe < 0 || stripe % 5 >= stripe / 5)
          value = clampIndex(128 + (y - 6) * 31.0 / 60, 128, 159);
      }
      if (y >= farRidge(x)) value = clampIndex(160 + (y - farRidge(x)) * 0.8, 160, 175);
      if (y >= nearRidge(x)) value = clampIndex(176 + (y - nearRidge(x)) * 0.9, 176, 191);
      if (y >= horizon) {
        const int depth = y - horizon + 1;  // 1 at the horizon .. 36 at the bottom
        value = clampIndex(208 + depth / 3.0, 208, 223);
        const bool row = depth == 1 || depth == 3 || depth == 6 || depth == 10 || depth == 15 ||
                         depth == 21 || depth == 28 || depth == 36;
        // Columns of the floor 48 units apart, wide enough on screen to stay
        // unbroken where they lean far over.
        const double u = (x - 320.0) * 36.0 / depth;
        const double offLine = std::fabs(std::fmod(std::fabs(u) + 24.0, 48.0) - 24.0);
        const bool column =
            depth > 5 && offLine < (0.5 + std::max(0.5, std::fabs(u) / 72.0)) * 36.0 / depth;
        if (row || column) value = clampIndex(192 + depth * 15.0 / 36, 192, 207);
      }
      if (y == horizon - 1) value = 127;
      img.set(x, y, value);
    }
  }
  return img;
}

// ---------------------------------------------------------------- the tiles
// An index holds two levels as thermometer codes: level p (0..4) as the low
// p bits, level q (0..3) as q bits from bit 4. The AND of two such indices is
// the lower of each level, so the scene's AND of two zooms draws the two
// tilings' contours one over the other. Indices stay below 128, one byte each
// in the file.
using Level = std::function<int(int x, int y)>;
using Shade = std::function<Rgb(int p, int q)>;

int thermometer(int p, int q) {
  return ((1 << p) - 1) | (((1 << q) - 1) << 4);
}

IndexedImage tilePicture(const Level& levelP, const Level& levelQ, const Shade& shade) {
  IndexedImage img(320, 200);
  for (int i = 0; i < 256; ++i) {
    const int p = std::popcount(static_cast<unsigned>(i & 15));
    const int q = std::min(3, std::popcount(static_cast<unsigned>(i >> 4)));
    img.palette[static_cast<std::size_t>(i)] = shade(std::min(p, 4), q);
  }
  // The rest of the picture repeats the tile mirrored, as the scene shows it.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int tx = x % 128, ty = y % 128;
      if (tx > 64) tx = 128 - tx;
      if (ty > 64) ty = 128 - ty;
      const int p = std::clamp(levelP(tx, ty), 0, 4), q = std::clamp(levelQ(tx, ty), 0, 3);
      img.set(x, y, thermometer(p, q));
    }
  }
  return img;
}

int wave(double phase, int levels) {
  return static_cast<int>(std::lround((levels - 1) * (0.5 + 0.5 * std::cos(phase))));
}

// Rings about the screen centre crossed by diagonal waves; cool colours.
IndexedImage pola2() {
  return tilePicture(
      [](int x, int y) { return wave(pi * std::hypot(x, y) / 14.0, 5); },
      [](int x, int y) { return wave(2 * pi * (x + 0.6 * y) / 48.0 + std::sin(y / 9.0), 4); },
      [](int p, int q) {
        const double hues[] = {0.72, 0.58, 0.47, 0.9};
        return hsv(hues[q], 0.85 - 0.12 * p, 0.08 + 0.23 * p);
      });
}

// Spiral petals about the screen centre over rings about the tile's middle;
// warm colours.
IndexedImage pola() {
  return tilePicture(
      [](int x, int y) { return wave(6 * std::atan2(y, x + 0.5) + std::hypot(x, y) / 5.0, 5); },
      [](int x, int y) { return wave(pi * std::hypot(x - 32.0, y - 32.0) / 9.0, 4); },
      [](int p, int q) {
        const double hues[] = {0.97, 0.06, 0.12, 0.8};
        return hsv(hues[q], 0.9 - 0.1 * p, 0.08 + 0.23 * p);
      });
}

// ---------------------------------------------------------------- nimio
// Three words for the bands (rows 0..119, columns 0..199, each word within the
// enlarged quarter's 160 columns), rings at the right, an equaliser below.
IndexedImage nimio(const std::string& fontDir) {
  IndexedImage img(320, 200);
  greyRamp(img.palette);
  for (int i = 0; i < 64; ++i)
    img.palette[static_cast<std::size_t>(64 + i)] =
        hsv(0.36 - 0.36 * i / 63.0, 0.9, 0.6 + 0.4 * i / 63.0);
  for (int i = 0; i < 64; ++i)
    img.palette[static_cast<std::size_t>(128 + i)] =
        hsv(0.78 - 0.3 * i / 63.0, 0.75, 0.35 + 0.65 * i / 63.0);
  paletteRamp(img.palette, 192, 223, {63, 58, 20}, {63, 22, 6});
  paletteRamp(img.palette, 224, 255, {10, 4, 20}, {30, 10, 40});

  const Font bold(fontPath(fontDir, "DejaVuSans-Bold.ttf"));
  const std::string words[] = {"SOUND", "AND", "LIGHT"};
  for (int band = 0; band < 3; ++band) {
    const int size = fittingSize(bold, words[band], 38, 150);
    const Coverage word = bold.render(words[band], size, 40, 33, 1);
    const int left = 4 + (150 - word.width()) / 2;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < word.width(); ++x) {
        const float c = word.at(x, y);
        if (c >= 0.55f) {
          img.set(left + x, band * 40 + y, clampIndex(192 + (y - 6) * 31.0 / 28, 192, 223));
        } else if (c > 0.08f) {
          img.set(left + x, band * 40 + y, clampIndex(c * 58, 1, 63));
        }
      }
    }
    for (int x = left; x < left + word.width(); ++x)
      img.set(x, band * 40 + 37, clampIndex(128 + (x - left) * 63.0 / word.width(), 128, 191));
  }

  for (int y = 0; y < 120; ++y) {
    for (int x = 200; x < 320; ++x) {
      const double r = std::hypot(x - 262.0, y - 58.0);
      if (r > 55) continue;
      const double ring = r / 5.5;
      if (ring - std::floor(ring) < 0.7) img.set(x, y, clampIndex(191 - r * 63.0 / 55, 128, 191));
    }
  }
  for (int bar = 0; bar < 32; ++bar) {
    const double height =
        14 + 30 * (0.5 + 0.5 * std::sin(bar * 0.55)) + 22 * fbm(bar / 3.0, 1.5, 77);
    for (int y = 199; y > 199 - height && y >= 122; --y) {
      const int level = 199 - y;
      if (level % 4 == 3) continue;  // the meter's segments
      for (int x = bar * 10 + 1; x < bar * 10 + 9; ++x)
        img.set(x, y, clampIndex(64 + level * 63.0 / 76, 64, 127));
    }
  }
  return img;
}

// ---------------------------------------------------------------- kem-m1
// The logo: chrome letters with a dark rim on colour 0, which the scene
// leaves transparent; entry 15 is the white of the rectangles behind it.
IndexedImage kemM1(const std::string& fontDir) {
  IndexedImage img(320, 200);
  img.palette[0] = {0, 0, 0};
  paletteRamp(img.palette, 1, 14, {3, 3, 12}, {12, 12, 24});
  img.palette[15] = {255, 255, 255};
  paletteRamp(img.palette, 16, 47, {6, 10, 34}, {54, 62, 63});
  paletteRamp(img.palette, 48, 53, {14, 8, 24}, {14, 8, 24});
  paletteRamp(img.palette, 54, 79, {40, 18, 6}, {63, 52, 20});
  paletteRamp(img.palette, 80, 111, {20, 50, 63}, {63, 30, 50});
  paletteRamp(img.palette, 112, 255, {8, 8, 16}, {8, 8, 16});

  const Font bold(fontPath(fontDir, "DejaVuSans-Bold.ttf"));
  const int size = fittingSize(bold, "VORLEK", 90, 286);
  constexpr int baseline = 118;
  const Coverage logo = bold.render("VORLEK", size, 200, baseline, 3);
  const Coverage rim = logo.grown(3.0);
  const int left = 160 - logo.width() / 2;
  const int top = baseline - static_cast<int>(size * 0.73);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < logo.width(); ++x) {
      if (!img.inside(left + x, y)) continue;
      if (logo.at(x, y) >= 0.5f) {
        const double t = static_cast<double>(y - top) / (baseline - top);
        int value;
        if (t < 0.55) {
          value = clampIndex(16 + t / 0.55 * 31, 16, 47);
        } else if (t < 0.6) {
          value = 48;
        } else {
          value = clampIndex(54 + (t - 0.6) / 0.4 * 25, 54, 79);
        }
        img.set(left + x, y, value);
      } else if (rim.at(x, y) >= 0.45f) {
        img.set(left + x, y, 1);
      }
    }
  }
  const Font book(fontPath(fontDir, "DejaVuSans-Bold.ttf"));
  const Coverage line = book.render("SOUND \xB7 LIGHT \xB7 MOTION", 15, 200, 150, 2);
  const Coverage lineRim = line.grown(1.5);
  const int lineLeft = 160 - line.width() / 2;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < line.width(); ++x) {
      if (line.at(x, y) >= 0.5f) {
        img.set(lineLeft + x, y, clampIndex(80 + x * 31.0 / line.width(), 80, 111));
      } else if (lineRim.at(x, y) >= 0.45f) {
        img.set(lineLeft + x, y, 1);
      }
    }
  }
  return img;
}

}  // namespace

std::vector<Picture> makePictures(const std::string& fontDir) {
  std::vector<Picture> pictures;
  pictures.push_back({"sorva.pcx", sorva(fontDir), true});
  pictures.push_back({"vorlek10.pcx", vorlek10(), true});
  pictures.push_back({"pola2.pcx", pola2(), false});
  pictures.push_back({"pola.pcx", pola(), false});
  pictures.push_back({"nimio.pcx", nimio(fontDir), true});
  pictures.push_back({"kem-m1.pcx", kemM1(fontDir), false});
  return pictures;
}

}  // namespace picmaker
