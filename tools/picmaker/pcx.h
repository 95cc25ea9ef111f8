// 256-colour PCX files: the 128-byte header, run-length coded rows (a byte of
// 192 or more is a run of up to 63 pixels, so single pixels of those values
// cost two bytes), the marker 0x0C and the 768-byte palette.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/picmaker/indexed_image.h"

namespace picmaker {

// The show's loader reads everything after the header in one 16-bit read.
constexpr std::size_t loaderLimitBytes = 65535;

// The whole file. Throws std::runtime_error when image data, marker and
// palette together exceed loaderLimitBytes, or the width is odd.
std::vector<std::uint8_t> encodePcx(const IndexedImage& image);

// Bytes of run-length coded image data alone.
std::size_t encodedImageBytes(const IndexedImage& image);

// Reads a file encodePcx wrote (or any 8-bit single-plane PCX with a palette).
IndexedImage decodePcx(const std::vector<std::uint8_t>& file);

}  // namespace picmaker
