/*
 * Writes an indexed image to disk through libpng as 24-bit RGB, looking each pixel up in the
 * palette and enlarging it to a square of scale by scale.
 */
#include "tools/picmaker/png_preview.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace picmaker {

void writePng(const IndexedImage& image, const std::string& path, int scale) {
  // The pointer owns the file, so the throws below close it as well.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // A failed first call leaves info null too, so one test covers both.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng does not start");
  }
  const int width = image.width() * scale, height = image.height() * scale;
  std::vector<png_byte> row(static_cast<std::size_t>(width * 3));
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats the source pixels: at scale 3, x of 0 to 2 reads column 0 and 3
      // to 5 reads column 1.
      const Rgb c = image.palette[image.at(x / scale, y / scale)];
      row[static_cast<std::size_t>(3 * x)] = c.r;
      row[static_cast<std::size_t>(3 * x + 1)] = c.g;
      row[static_cast<std::size_t>(3 * x + 2)] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace picmaker
