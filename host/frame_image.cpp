#include "host/frame_image.h"

#include <algorithm>

namespace host {

void FrameImage::copyFrom(const platform::Frame& frame, std::int64_t frameIndex) {
  index = frameIndex;
  std::copy_n(frame.pixels, pixels.size(), pixels.begin());
  std::copy_n(frame.dac, dac.size(), dac.begin());
}

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= fnvPrime;
  }
  return hash;
}

std::uint64_t frameHash(const std::uint8_t* pixels, const std::uint8_t* dac) {
  return fnv1a64({dac, platform::dacBytes}, fnv1a64({pixels, platform::screenBytes}));
}

void toRgb(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint8_t* rgb) {
  std::array<std::uint8_t, platform::dacBytes> levels;
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = dacLevel(dac[i]);
  for (std::size_t i = 0; i < platform::screenBytes; ++i) {
    const std::uint8_t* entry = &levels[3u * pixels[i]];
    rgb[3 * i] = entry[0];
    rgb[3 * i + 1] = entry[1];
    rgb[3 * i + 2] = entry[2];
  }
}

void toArgb(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint32_t* argb) {
  std::array<std::uint32_t, 256> colours;
  for (std::size_t c = 0; c < colours.size(); ++c) {
    colours[c] = 0xFF000000u | std::uint32_t{dacLevel(dac[3 * c])} << 16 |
                 std::uint32_t{dacLevel(dac[3 * c + 1])} << 8 | dacLevel(dac[3 * c + 2]);
  }
  for (std::size_t i = 0; i < platform::screenBytes; ++i) argb[i] = colours[pixels[i]];
}

}  // namespace host
