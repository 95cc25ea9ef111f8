/*
 * Converts an IndexedImage to PCX bytes in memory and back. Encoding fills the header, appends the
 * rows through encodeRow, checks the total against the loader's limit and only then adds marker
 * and palette. The size count runs the same encodeRow, so it agrees with what the encoder writes.
 * Decoding reads pixels forward from byte 128 but finds the palette by counting back from the end.
 */
#include "tools/picmaker/pcx.h"

#include <stdexcept>
#include <string>

namespace picmaker {

namespace {

void put16(std::vector<std::uint8_t>& out, std::size_t at, int value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

int get16(const std::vector<std::uint8_t>& in, std::size_t at) {
  return in[at] | in[at + 1] << 8;
}

// Runs never cross a row end, as the format's readers expect.
void encodeRow(const IndexedImage& image, int y, std::vector<std::uint8_t>& out) {
  int x = 0;
  while (x < image.width()) {
    const std::uint8_t value = image.at(x, y);
    int run = 1;
    while (x + run < image.width() && run < 63 && image.at(x + run, y) == value) ++run;
    // A lone value of 0xC0 or more still needs a count byte, or a reader would take it for one:
    // 200 alone becomes C1 C8, while five pixels of 7 become C5 07.
    if (run > 1 || value >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(value);
    x += run;
  }
}

}  // namespace

std::size_t encodedImageBytes(const IndexedImage& image) {
  std::vector<std::uint8_t> data;
  for (int y = 0; y < image.height(); ++y) encodeRow(image, y, data);
  return data.size();
}

std::vector<std::uint8_t> encodePcx(const IndexedImage& image) {
  if (image.width() % 2) throw std::runtime_error("a PCX row must hold an even number of bytes");
  std::vector<std::uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version with a 256-colour palette
  out[2] = 1;   // run-length coding
  out[3] = 8;   // bits per pixel
  // The header stores the last column and row, not the size: a width of 320 is written as 319. The
  // first column and row, at 4 and 6, stay zero.
  put16(out, 8, image.width() - 1);
  put16(out, 10, image.height() - 1);
  put16(out, 12, 72);
  put16(out, 14, 72);
  out[65] = 1;  // planes
  put16(out, 66, image.width());
  put16(out, 68, 1);  // colour palette
  for (int y = 0; y < image.height(); ++y) encodeRow(image, y, out);
  // The header is outside the limit, so 65535 leaves 64766 bytes for the coded rows.
  const std::size_t afterHeader = out.size() - 128 + 1 + 768;
  if (afterHeader > loaderLimitBytes)
    throw std::runtime_error("image data, marker and palette take " + std::to_string(afterHeader) +
                             " bytes; the show's loader reads at most " +
                             std::to_string(loaderLimitBytes));
  out.push_back(0x0C);
  for (const Rgb& c : image.palette) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

IndexedImage decodePcx(const std::vector<std::uint8_t>& file) {
  if (file.size() < 128 + 769 || file[0] != 10 || file[3] != 8 || file[65] != 1)
    throw std::runtime_error("not an 8-bit single-plane PCX file");
  const int width = get16(file, 8) - get16(file, 4) + 1;
  const int height = get16(file, 10) - get16(file, 6) + 1;
  const int bytesPerLine = get16(file, 66);
  IndexedImage image(width, height);
  std::size_t at = 128;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < bytesPerLine) {
      if (at >= file.size()) throw std::runtime_error("PCX image data ends early");
      int run = 1;
      std::uint8_t value = file[at++];
      if (value >= 0xC0) {
        run = value & 0x3F;
        if (at >= file.size()) throw std::runtime_error("PCX image data ends early");
        value = file[at++];
      }
      // x advances past the width too, so padding bytes at the end of a line are consumed but not
      // drawn.
      for (int k = 0; k < run; ++k, ++x)
        if (x < width) image.set(x, y, value);
    }
  }
  // The pixels must have ended at or before the marker, 769 bytes from the end; the size check at
  // the top keeps this subtraction from wrapping.
  if (file.size() - 769 < at || file[file.size() - 769] != 0x0C)
    throw std::runtime_error("PCX palette marker missing");
  for (int i = 0; i < 256; ++i) {
    const std::size_t p = file.size() - 768 + static_cast<std::size_t>(3 * i);
    image.palette[static_cast<std::size_t>(i)] = {file[p], file[p + 1], file[p + 2]};
  }
  return image;
}

}  // namespace picmaker
