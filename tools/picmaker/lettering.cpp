/*
 * Lays out text with FreeType and collects its ink in a coverage map, which can also be thickened
 * for outlines. Font::render() runs one layout routine twice, first to find the width and then to
 * draw, so both passes agree on every position. Drawing goes through Coverage::add(), which clips
 * and saturates.
 */
#include "tools/picmaker/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace picmaker {

void Coverage::add(int x, int y, float v) {
  // Ink outside the map is dropped, so glyphs may overhang its edges.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float& cell = values_[static_cast<std::size_t>(y * width_ + x)];
  cell = std::min(1.0f, cell + v);
}

Coverage Coverage::grown(double radius) const {
  Coverage out(width_, height_);
  const int r = static_cast<int>(std::ceil(radius));
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      float best = 0;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const double d = std::sqrt(dx * dx + dy * dy);
          if (d > radius + 0.5) continue;
          // The brush edge fades over one pixel: with radius 2, distance 1.5 gives full weight, 2
          // gives 0.5 and 2.5 gives 0.
          const double edge = std::clamp(radius + 0.5 - d, 0.0, 1.0);
          // Taking the maximum rather than a sum keeps overlapping brush prints from piling up.
          best = std::max(best, static_cast<float>(at(x + dx, y + dy) * edge));
        }
      }
      out.values_[static_cast<std::size_t>(y * width_ + x)] = best;
    }
  }
  return out;
}

struct Font::Handles {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face belongs to the library, so it is released first. The null tests cover a constructor
  // that failed halfway: handles_ is already built then and cleans up what was opened.
  ~Handles() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

Font::Font(const std::string& path) : handles_(std::make_unique<Handles>()) {
  if (FT_Init_FreeType(&handles_->library) != 0)
    throw std::runtime_error("FreeType does not start");
  if (FT_New_Face(handles_->library, path.c_str(), 0, &handles_->face) != 0)
    throw std::runtime_error("cannot read the font " + path);
}

// Defined here because unique_ptr needs the complete Handles type to delete it.
Font::~Font() = default;

Coverage Font::render(const std::string& text, int pixels, int height, int baseline,
                      int tracking) const {
  FT_Face face = handles_->face;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  // First pass measures, second draws.
  auto layout = [&](Coverage* target) {
    // The pen counts in 1/64 pixel, as FreeType's advances and kerning do; hence the shift by 6
    // and the tracking times 64.
    long pen = 0;
    FT_UInt previous = 0;
    int right = 0;
    for (unsigned char c : text) {
      const FT_UInt glyph = FT_Get_Char_Index(face, c);
      if (previous && glyph && FT_HAS_KERNING(face)) {
        FT_Vector kern;
        FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern);
        pen += kern.x;
      }
      if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      const int left = static_cast<int>(pen >> 6) + slot->bitmap_left;
      const int top = baseline - slot->bitmap_top;
      if (target) {
        for (unsigned row = 0; row < slot->bitmap.rows; ++row)
          for (unsigned col = 0; col < slot->bitmap.width; ++col)
            target->add(left + static_cast<int>(col), top + static_cast<int>(row),
                        slot->bitmap.buffer[row * static_cast<unsigned>(slot->bitmap.pitch) + col] /
                            255.0f);
      }
      right = std::max(right, left + static_cast<int>(slot->bitmap.width));
      pen += slot->advance.x + tracking * 64;
      previous = glyph;
    }
    return right;
  };
  // The extra column also gives empty text a map one pixel wide.
  Coverage out(layout(nullptr) + 1, height);
  layout(&out);
  return out;
}

}  // namespace picmaker
