#include "tools/picmaker/pictures.h"

#include <algorithm>
#include <array>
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

// Ordered (Bayer 4x4) dithering: a shade 0..1 between the entries first..last.
int dithered(double shade, int first, int last, int x, int y) {
  static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const double v = std::clamp(shade, 0.0, 1.0) * (last - first);
  const int base = static_cast<int>(std::floor(v));
  const double threshold = (bayer[y & 3][x & 3] + 0.5) / 16.0;
  return std::min(last, first + base + (v - base > threshold ? 1 : 0));
}

// The light falls from the upper left, as on the bevels of every picture.
constexpr double lightX = -0.6, lightY = -0.8;

// A bevel's shade across a ring from `inner` to `outer` at radius r, for the
// direction (ux, uy) from its centre: lit on the side that faces the light.
double bevel(double r, double inner, double outer, double ux, double uy) {
  const double t = (r - inner) / (outer - inner);  // 0..1 across the ring
  const double slope = std::cos(pi * t);           // outward-facing, then inward
  return 0.55 - 0.4 * slope * (ux * lightX + uy * lightY) + 0.15 * std::sin(pi * t);
}

// The colour of hue `dac` (DAC values 0..63) scaled to the relative luminance
// `target`, as near as the DAC's steps allow.
Rgb dimmedTo(const std::array<double, 3>& dac, double target) {
  const auto at = [&](double k) {
    const auto v = [&](int i) { return fromDac(static_cast<int>(std::lround(dac[i] * k))); };
    return Rgb{v(0), v(1), v(2)};
  };
  double lo = 0, hi = 63 / std::max({dac[0], dac[1], dac[2]});
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (relativeLuminance(at(mid)) < target ? lo : hi) = mid;
  }
  return at(hi);
}

// ---------------------------------------------------------------- sorva
// The title: a rose window (a sun in a ring of petals) around (33, 100), the
// point the mirror lens always shows at the centre of the screen, on a dithered
// night sky; the name in silver at the right. Greys 0..63 are the scene's grey
// ramp; 64..127 gold, 128..159 the sky, 160..191 the petals' rose.
IndexedImage sorva(const std::string& fontDir) {
  IndexedImage img(320, 200);
  greyRamp(img.palette);
  paletteRamp(img.palette, 64, 95, {10, 3, 1}, {52, 26, 4});
  paletteRamp(img.palette, 96, 127, {53, 27, 5}, {63, 61, 44});
  paletteRamp(img.palette, 128, 143, {1, 1, 8}, {10, 4, 24});
  paletteRamp(img.palette, 144, 159, {11, 4, 25}, {30, 8, 36});
  paletteRamp(img.palette, 160, 175, {8, 1, 10}, {40, 6, 30});
  paletteRamp(img.palette, 176, 191, {41, 7, 31}, {63, 44, 56});
  paletteRamp(img.palette, 192, 255, {4, 2, 10}, {4, 2, 10});

  constexpr double cx = 33, cy = 100;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
      const double ux = r > 0 ? dx / r : 0, uy = r > 0 ? dy / r : 0;
      const double angle = std::atan2(dy, dx);
      // The sky: darker at the top, a violet glow low down and near the window.
      double sky = 0.15 + 0.55 * y / 199.0 + 0.3 * std::exp(-r / 120.0);
      int value = dithered(sky, 128, 159, x, y);
      // Stars, fixed by a hash of their place, brighter with a four-point glint.
      const double star = lattice(x / 3, y / 3, 11);
      if (r > 104 && star > 0.985 && x % 3 == 1 && y % 3 == 1)
        value = 34 + static_cast<int>(29 * lattice(y, x, 12));
      if (r < 8) {
        value = clampIndex(63 - r * 1.5, 48, 63);
      } else if (r < 34) {
        const double rays = std::pow(std::fabs(std::cos(6 * angle)), 6.0);
        value = dithered(0.45 + 0.45 * (1 - r / 34) + 0.2 * rays, 64, 127, x, y);
      } else if (r < 40) {
        value = dithered(bevel(r, 34, 40, ux, uy), 64, 127, x, y);
      } else if (r < 92) {
        // Sixteen pointed petals, rounded across, lit from the upper left.
        const double turn = angle * 16 / (2 * pi);
        const double u = turn - std::floor(turn) - 0.5;
        const double t = (r - 40) / 52;
        const double half = 0.46 * std::pow(std::sin(pi * t), 0.6);
        if (std::fabs(u) < half - 0.04) {
          const double n = u / half;
          const double tangentLight = -std::sin(angle) * lightX + std::cos(angle) * lightY;
          const double shade = 0.3 + 0.5 * (1 - n * n) + 0.25 * n * tangentLight + 0.15 * (1 - t);
          value = dithered(shade, 160, 191, x, y);
        } else if (std::fabs(u) < half + 0.02) {
          value = dithered(0.55 + 0.3 * (1 - t), 64, 127, x, y);  // the petal's gold rim
        } else {
          value = dithered(0.1 + 0.25 * (1 - t), 128, 159, x, y);
        }
      } else if (r < 101) {
        value = dithered(bevel(r, 92, 101, ux, uy), 64, 127, x, y);
        // Sixteen pearls on the ring.
        const double turn = angle * 16 / (2 * pi) + 0.5;
        const double along = (turn - std::floor(turn) - 0.5) * 2 * pi * 96.5 / 16;
        const double bead = std::hypot(along, r - 96.5);
        if (bead < 2.6) value = clampIndex(60 - 6 * bead + 8 * (-(along * lightX) / 2.6), 36, 63);
      }
      img.set(x, y, value);
    }
  }

  const Font bold(fontPath(fontDir, "DejaVuSans-Bold.ttf"));
  const int size = fittingSize(bold, "VORLEK", 44, 106);
  constexpr int baseline = 104;
  const Coverage title = bold.render("VORLEK", size, 200, baseline, 1);
  const Coverage rim = title.grown(2.0);
  const int left = 262 - title.width() / 2;
  const int top = baseline - static_cast<int>(size * 0.73);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < title.width(); ++x) {
      if (!img.inside(left + x, y)) continue;
      if (title.at(x, y) >= 0.5f) {
        // Silver: bright above a horizon line through the letters, darker below.
        const double t = static_cast<double>(y - top) / (baseline - top);
        const double shade = t < 0.5 ? 1.0 - 0.5 * t : 0.45 + 0.4 * (t - 0.5);
        img.set(left + x, y, clampIndex(20 + 43 * shade, 0, 63));
      } else if (rim.at(x, y) >= 0.45f) {
        img.set(left + x, y,
                dithered(0.35 + 0.5 * (y - top) / (baseline - top + 4.0), 64, 127, left + x, y));
      }
    }
  }
  const Font book(fontPath(fontDir, "DejaVuSans.ttf"));
  const Coverage line = book.render("sound and light", 13, 200, 124, 1);
  const int lineLeft = 262 - line.width() / 2;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < line.width(); ++x)
      if (line.at(x, y) >= 0.45f && img.inside(lineLeft + x, y)) img.set(lineLeft + x, y, 186);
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

// A tile drawn as regions of glass: each region has a colour family (the
// level q) and a shade across it (the level p); where two regions meet, a
// lead line (p = 0). The motif is symmetric about (32, 32) and repeats every
// 64 pixels, as the scene tiles and mirrors it.
struct Glass {
  int region;  // the same number over one piece of glass
  int q;       // colour family 0..3
  int p;       // shade 1..4
};
using GlassAt = std::function<Glass(double dx, double dy)>;

IndexedImage glassTile(const GlassAt& glass, const Shade& shade) {
  const auto at = [&](int x, int y) {
    const int tx = ((x % 64) + 64) % 64, ty = ((y % 64) + 64) % 64;
    return glass(std::fabs(tx - 32.0), std::fabs(ty - 32.0));
  };
  const Level p = [&](int x, int y) {
    const Glass g = at(x, y);
    const bool edge = at(x + 1, y).region != g.region || at(x, y + 1).region != g.region;
    return edge ? 0 : g.p;
  };
  const Level q = [&](int x, int y) { return at(x, y).q; };
  return tilePicture(p, q, shade);
}

// Stained glass for the calm zoom: a gold medallion, four teal lobes on the
// diagonals, ruby diamonds where four tiles meet, blue quarries between.
IndexedImage pola2() {
  return glassTile(
      [](double dx, double dy) {
        const double r = std::hypot(dx, dy);
        if (r < 13) return Glass{1, 2, 1 + static_cast<int>(std::lround(3 * (1 - r / 13)))};
        const double lobe = std::hypot(dx - 17, dy - 17);
        if (lobe < 9) return Glass{2, 1, 1 + static_cast<int>(std::lround(3 * (1 - lobe / 9)))};
        const double corner = (32 - dx) + (32 - dy);
        if (corner < 11) return Glass{3, 3, corner < 5 ? 4 : 2};
        if (r < 16) return Glass{4, 0, 3};  // the medallion's border
        // Quarries: diamonds of a diagonal lattice, lighter towards their middles.
        const double a = (dx + dy) / 11.0, b = (dx - dy) / 11.0;
        const int cell = static_cast<int>(std::floor(a)) * 7 + static_cast<int>(std::floor(b));
        const double mid = std::min(a - std::floor(a), b - std::floor(b));
        return Glass{10 + cell, 0, mid > 0.35 ? 3 : 2};
      },
      [](int p, int q) {
        static constexpr double families[4][3] = {
            {8, 14, 44}, {6, 40, 42}, {60, 44, 10}, {52, 6, 18}};
        const double* c = families[q];
        const double light = p == 0 ? 0.08 : 0.25 + 0.19 * p;
        const auto dac = [&](double v) {
          return fromDac(static_cast<int>(std::lround(v * light)));
        };
        return Rgb{dac(c[0]), dac(c[1]), dac(c[2])};
      });
}

// A night tile for the lively zoom and the interludes: an eight-pointed gold
// star of broad facets, one of each point's two brighter, piercing a teal ring,
// magenta gems where four tiles meet and smaller ones where two meet, on dark
// indigo, in navy lead. The scene ANDs two zooms of it, so only broad shapes
// and shades in ramps survive, not thin strokes. The interludes cut between
// it and their black screens every few frames, so its colours are dim shades
// (mean relative luminance about 0.02) rather than bright ones. Entries 1 and
// 15 (level p 1 or 4 on the ground's family 0) never occur: the interludes'
// triangles set those two. Its entry 0, the navy, is the lead.
IndexedImage pola() {
  return glassTile(
      [](double dx, double dy) {
        const double r = std::hypot(dx, dy), angle = std::atan2(dy, dx);
        // Straight-edged points: the reach falls linearly with the angle
        // from each point's axis, down to the star's broad middle.
        const double off = std::acos(std::fabs(std::cos(4 * angle))) / (pi / 2);
        const double reach = 23 - 12 * off;
        if (r < reach) {
          // Each point's two facets: the one towards the light is brighter,
          // and both grow darker towards the tips.
          const bool lit = std::sin(4 * angle) > 0;
          const int shade = r < 0.5 * reach ? 4 : 3;
          return Glass{lit ? 1 : 2, 1, lit ? shade : shade - 1};
        }
        if (r >= 22 && r < 28) return Glass{3, 2, r >= 23.5 && r < 26.5 ? 4 : 3};
        const double corner = std::hypot(32 - dx, 32 - dy);
        if (corner < 11) return Glass{4, 3, corner < 5 ? 4 : corner < 8 ? 3 : 2};
        const double edge = std::min(std::fabs(32 - dx) + dy, dx + std::fabs(32 - dy));
        if (edge < 7) return Glass{5, 3, edge < 3 ? 3 : 2};
        const bool twinkle = std::fmod(dx + 4, 8) < 1.5 && std::fmod(dy + 4, 8) < 1.5;
        return Glass{6, 0, twinkle ? 3 : 2};
      },
      [](int p, int q) {
        static constexpr std::array<double, 3> families[4] = {
            {{14, 14, 40}}, {{62, 46, 14}}, {{8, 44, 48}}, {{58, 14, 50}}};
        // Relative luminance by level: the ground (family 0) stays below what
        // reads as lit, the glass's shades lie just above it.
        static constexpr double glass[5] = {0, 0.03, 0.056, 0.08, 0.13};
        static constexpr double ground[5] = {0, 0.006, 0.012, 0.035, 0.06};
        if (p == 0) return Rgb{fromDac(3), fromDac(4), fromDac(18)};  // navy lead
        return dimmedTo(families[q], q == 0 ? ground[p] : glass[p]);
      });
}

// ---------------------------------------------------------------- nimio
// A poster in three parts. Rows 0..119, columns 0..199 hold the bands: three
// panels, each a lit sign with one word (SOUND, AND, LIGHT) within the
// enlarged quarter's 160 columns. At the right a loudspeaker sends out arcs;
// below, a stage of spotlights over an equaliser. Greys 0..63 are the scene's
// grey ramp; 64..127 gold for the words, 128..191 the panels and the speaker,
// 192..255 only in flat runs.
IndexedImage nimio(const std::string& fontDir) {
  IndexedImage img(320, 200);
  greyRamp(img.palette);
  paletteRamp(img.palette, 64, 95, {18, 6, 0}, {58, 30, 4});
  paletteRamp(img.palette, 96, 127, {59, 31, 5}, {63, 62, 46});
  paletteRamp(img.palette, 128, 143, {3, 1, 10}, {16, 6, 34});   // panel 0, indigo
  paletteRamp(img.palette, 144, 159, {1, 6, 10}, {6, 28, 36});   // panel 1, teal
  paletteRamp(img.palette, 160, 175, {8, 1, 8}, {34, 6, 30});    // panel 2, magenta
  paletteRamp(img.palette, 176, 191, {6, 6, 14}, {40, 44, 58});  // the speaker's steel
  paletteRamp(img.palette, 192, 255, {2, 1, 6}, {2, 1, 6});

  // The night behind everything: dark indigo, dithered towards the stage glow.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) img.set(x, y, dithered(0.05 + 0.35 * y / 199.0, 128, 135, x, y));

  // The panels: rounded, lit from above, with a bright rim.
  const Font bold(fontPath(fontDir, "DejaVuSans-Bold.ttf"));
  const std::string words[] = {"SOUND", "AND", "LIGHT"};
  for (int band = 0; band < 3; ++band) {
    const int first = 128 + 16 * band, top = band * 40;
    for (int y = 2; y < 38; ++y) {
      for (int x = 2; x < 198; ++x) {
        const double ex = std::max(0.0, std::max(8.0 - x, x - 191.0));
        const double ey = std::max(0.0, std::max(8.0 - y, y - 31.0));
        const double corner = std::hypot(ex, ey);
        if (corner > 6.5) continue;
        const double shade = corner > 5 ? 1.0 : 0.75 - 0.6 * (y - 2) / 36.0;
        img.set(x, top + y, dithered(shade, first, first + 15, x, top + y));
      }
    }
    const int size = fittingSize(bold, words[band], 34, 148);
    const Coverage word = bold.render(words[band], size, 40, 32, 2);
    const Coverage outline = word.grown(1.6);
    const int left = 6 + (148 - word.width()) / 2;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < word.width(); ++x) {
        const int px = left + x, py = top + y;
        if (word.at(x, y) >= 0.5f) {
          // Gold, brightest at the top edge of each stroke; kept to the ramp's darker
          // half, so the enlarged quarter (mostly these words) does not flash.
          const bool edge = word.at(x, y - 1) < 0.5f || word.at(x, y - 2) < 0.5f;
          const double shade = edge ? 0.75 : 0.6 - 0.5 * (y - 6) / 26.0;
          img.set(px, py, dithered(shade, 64, 127, px, py));
        } else if (outline.at(x, y) >= 0.45f) {
          img.set(px, py, 2);
        }
      }
    }
  }

  // The loudspeaker: a steel cabinet, a cone in rings, a dust cap; sound arcs
  // to its left are drawn over the night.
  for (int y = 8; y < 112; ++y) {
    for (int x = 214; x < 314; ++x) {
      const double r = std::hypot(x - 264.0, y - 60.0);
      const double ux = (x - 264.0) / std::max(r, 1.0), uy = (y - 60.0) / std::max(r, 1.0);
      double shade;
      if (r < 9) {
        shade = 0.75 - 0.35 * (ux * -lightX + uy * -lightY) * r / 9;
      } else if (r < 40) {
        const double ring = std::fmod(r - 9, 6) / 6;
        shade = 0.35 + 0.25 * std::sin(pi * ring) - 0.25 * (ux * lightX + uy * lightY);
      } else if (r < 46) {
        shade = bevel(r, 40, 46, ux, uy);
      } else {
        const bool rim = x < 216 || x > 311 || y < 10 || y > 109;
        shade = rim ? 0.9 : 0.12 + 0.08 * ((x + y) % 2);
      }
      img.set(x, y, dithered(shade, 176, 191, x, y));
    }
  }
  for (int y = 0; y < 120; ++y) {
    for (int x = 200; x < 214; ++x) {
      const double r = std::hypot(x - 264.0, y - 60.0);
      const double arc = std::fmod(r, 9.0);
      if (arc < 1.5 && std::fabs(y - 60.0) < (x - 196.0) * 3) img.set(x, y, 40 + (x - 200));
    }
  }

  // The stage: beams of light from three spotlights, and an equaliser.
  for (int y = 120; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      for (const double sx : {60.0, 160.0, 260.0}) {
        const double spread = std::fabs(x - sx) / (8 + (y - 120) * 0.45);
        if (spread < 1)
          img.set(x, y, dithered(0.5 * (1 - spread) * (1 - spread) + 0.1, 160, 175, x, y));
      }
    }
  }
  for (int bar = 0; bar < 32; ++bar) {
    const double height =
        18 + 20 * (0.5 + 0.5 * std::sin(bar * 0.55)) + 12 * (0.5 + 0.5 * std::sin(bar * 1.7 + 1));
    for (int y = 199; y > 199 - height && y >= 140; --y) {
      const int level = 199 - y;
      if (level % 4 == 3) continue;  // the meter's segments
      for (int x = bar * 10 + 1; x < bar * 10 + 9; ++x) {
        const double shade = 0.2 + 0.8 * level / 60.0 + (x == bar * 10 + 1 ? 0.15 : 0.0);
        img.set(x, y, dithered(shade, 64, 127, x, y));
      }
    }
  }
  return img;
}

// ---------------------------------------------------------------- kem-m1
// The logo: chrome letters with a dark rim on colour 0, which the scene
// leaves transparent; entry 15 is the raspberry of the rectangles behind it,
// dark enough for the chrome and gold letters and their dark rims to stand on.
IndexedImage kemM1(const std::string& fontDir) {
  IndexedImage img(320, 200);
  img.palette[0] = {0, 0, 0};
  paletteRamp(img.palette, 1, 14, {3, 3, 12}, {12, 12, 24});
  img.palette[15] = {fromDac(40), fromDac(6), fromDac(26)};  // the rectangles' raspberry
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
