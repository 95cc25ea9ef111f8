#include "demo/scenes/mirror_warp_scene.h"

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

void mirrorWarpScene(std::uint8_t endOrder) {
  do {
    const int s = levelSum(mirrorWarpChannels);
    phase1 = static_cast<std::uint16_t>(phase1 + s / mirrorWarpTurnStep);
    const int a = phase1 % 256;
    const auto sine = static_cast<std::uint16_t>(waveTable1[a]);
    const auto cosine = static_cast<std::uint16_t>(waveTable2[a]);
    std::uint8_t* out = backBuffer;
    for (int y = 0; y < screenHeight; ++y) {
      const auto dy = static_cast<std::uint16_t>(y - 100);
      const auto rowU = static_cast<std::uint16_t>(dy * sine + 100);
      const auto rowV = static_cast<std::uint16_t>(dy * cosine);
      // Columns 160 - d and 160 + d take the same source pixel.
      std::uint8_t row[161];
      for (int d = 0; d <= 160; ++d) {
        const auto u = static_cast<std::uint16_t>(rowU - d * sine);
        const auto v = static_cast<std::uint16_t>(d * cosine + rowV);
        auto src = static_cast<std::uint16_t>(((v >> 6) + 100) * screenWidth + (u >> 6) + 32);
        if (src > 63999) src = 0;
        row[d] = pictureBuffer[src];
      }
      for (int x = 0; x < 160; ++x) out[x] = row[160 - x];
      for (int x = 160; x < screenWidth; ++x) out[x] = row[x - 160];
      out += screenWidth;
    }
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
