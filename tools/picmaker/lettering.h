// Text from a TrueType font, rendered by FreeType into a coverage map
// (0 = no ink, 1 = full ink) that the pictures colour as they like.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace picmaker {

class Coverage {
 public:
  Coverage(int width, int height)
      : width_(width), height_(height), values_(static_cast<std::size_t>(width * height), 0.0f) {}
  int width() const { return width_; }
  int height() const { return height_; }
  float at(int x, int y) const {
    return x < 0 || y < 0 || x >= width_ || y >= height_
               ? 0.0f
               : values_[static_cast<std::size_t>(y * width_ + x)];
  }
  void add(int x, int y, float v);  // saturating at 1
  // The coverage grown by `radius` pixels (a round brush): for outlines.
  Coverage grown(double radius) const;

 private:
  int width_, height_;
  std::vector<float> values_;
};

class Font {
 public:
  explicit Font(const std::string& path);  // throws std::runtime_error if it cannot be read
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Text set at `pixels` em size, with kerning, its baseline `baseline` rows
  // from the top and `tracking` extra pixels between letters; the map is just
  // wide enough. Only characters the font has.
  Coverage render(const std::string& text, int pixels, int height, int baseline,
                  int tracking = 0) const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace picmaker
