// The show's icon, cut from its own logo picture: the first letter with its
// rim, on a transparent ground where the logo has colour 0.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/picmaker/indexed_image.h"

namespace picmaker {

// RGBA, 4 bytes a pixel, `size` x `size`: the first letter of `logo` (the
// first run of columns, above its lower third, that holds anything but
// colour 0) in a square around it, each pixel the mean of 4x4 samples.
// Throws std::runtime_error when the logo holds nothing.
std::vector<std::uint8_t> logoIcon(const IndexedImage& logo, int size);

}  // namespace picmaker
