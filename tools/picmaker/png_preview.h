// PNG files of the pictures: previews in their own palette, and the icon
// (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/picmaker/indexed_image.h"

namespace picmaker {

// Writes the picture scaled up by `scale`; throws std::runtime_error on failure.
void writePng(const IndexedImage& image, const std::string& path, int scale = 1);

// Writes `rgba` (4 bytes a pixel, rows top down) as a PNG with an alpha
// channel; throws std::runtime_error on failure.
void writeRgbaPng(const std::vector<std::uint8_t>& rgba, int width, int height,
                  const std::string& path);

}  // namespace picmaker
