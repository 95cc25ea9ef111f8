#include "demo/scenes/mirror_warp_scene.h"

#include <cstring>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr int halfWidth = 160;

// to[i] = from[n - 1 - i] for i < n, n a multiple of 8: eight bytes at a
// time, each word byte-swapped, which reverses it in either byte order.
void reverseCopy(const std::uint8_t* from, int n, std::uint8_t* to) {
  for (int i = 0; i < n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, from + n - 8 - i, sizeof word);
    word = __builtin_bswap64(word);
    std::memcpy(to + i, &word, sizeof word);
  }
}

}  // namespace

void mirrorWarpScene(std::uint8_t endOrder) {
  std::uint16_t source[halfWidth + 1];
  std::uint8_t row[halfWidth + 1];
  do {
    const int s = levelSum(mirrorWarpChannels);
    phase1 = static_cast<std::uint16_t>(phase1 + s / mirrorWarpTurnStep);
    const int a = phase1 % 256;
    const auto sine = static_cast<std::uint16_t>(waveTable1[a]);
    const auto cosine = static_cast<std::uint16_t>(waveTable2[a]);
    // Local copies, since the pixel stores may alias the show's state.
    const std::uint8_t* picture = pictureBuffer;
    std::uint8_t* out = backBuffer;
    for (int y = 0; y < screenHeight; ++y) {
      const auto dy = static_cast<std::uint16_t>(y - 100);
      const auto rowU = static_cast<std::uint16_t>(dy * sine + 100);
      const auto rowV = static_cast<std::uint16_t>(dy * cosine);
      // Columns 160 - d and 160 + d take the same source pixel.
      for (int d = 0; d <= halfWidth; ++d) {
        const auto u = static_cast<std::uint16_t>(rowU - d * sine);
        const auto v = static_cast<std::uint16_t>(d * cosine + rowV);
        const auto src = static_cast<std::uint16_t>(((v >> 6) + 100) * screenWidth + (u >> 6) + 32);
        source[d] = src > 63999 ? 0 : src;
      }
      for (int d = 0; d <= halfWidth; ++d) row[d] = picture[source[d]];
      reverseCopy(row + 1, halfWidth, out);
      std::memcpy(out + halfWidth, row, halfWidth);
      out += screenWidth;
    }
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
