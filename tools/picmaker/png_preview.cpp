/*
 * Encodes pixels as 8-bit PNG through libpng, one row at a time. Both public writers pass a
 * callback to one shared routine, which opens the file, writes the header and has the callback
 * fill a single reused buffer before each row is encoded. Palette images become enlarged RGB on
 * the way, while RGBA bytes are copied unchanged.
 */
#include "tools/picmaker/png_preview.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace picmaker {

namespace {

// Writes rows of `channels` bytes a pixel (3 RGB, 4 RGBA); `row(y, out)` fills one.
template <typename FillRow>
void writeRows(const std::string& path, int width, int height, int channels, FillRow row) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null png leaves info null too, so this one test covers both failures.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng does not start");
  }
  std::vector<png_byte> bytes(static_cast<std::size_t>(width * channels));
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    row(y, bytes.data());
    png_write_row(png, bytes.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

void writePng(const IndexedImage& image, const std::string& path, int scale) {
  const int width = image.width() * scale, height = image.height() * scale;
  writeRows(path, width, height, 3, [&](int y, png_byte* out) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats each source pixel in both directions: at scale 3, output columns
      // 0 to 2 read column 0, and column 3 reads column 1.
      const Rgb c = image.palette[image.at(x / scale, y / scale)];
      out[3 * x] = c.r;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.b;
    }
  });
}

void writeRgbaPng(const std::vector<std::uint8_t>& rgba, int width, int height,
                  const std::string& path) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // The row copies rely on this size: a 2x2 image needs exactly 16 bytes. Checking before the file
  // is opened keeps a mismatch from truncating an existing one.
  if (rgba.size() != rowBytes * static_cast<std::size_t>(height))
    throw std::runtime_error("the pixels do not fill " + path);
  writeRows(path, width, height, 4, [&](int y, png_byte* out) {
    std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y)),
                rowBytes, out);
  });
}

}  // namespace picmaker
