// PNG previews of the pictures, in their own palette (libpng).
#pragma once

#include <string>

#include "tools/picmaker/indexed_image.h"

namespace picmaker {

// Writes the picture scaled up by `scale`; throws std::runtime_error on failure.
void writePng(const IndexedImage& image, const std::string& path, int scale = 1);

}  // namespace picmaker
