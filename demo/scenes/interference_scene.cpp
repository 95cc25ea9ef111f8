/*
 * Adds a row value and a column value, each 0 or 31, for every pixel, giving 0, 31 or 62. Two
 * phases in shared state slide the bands, each advanced by a squared loudness. inBand serves both
 * directions, with the two wave tables in swapped roles. No palette is set here, so the one
 * already loaded decides how the values look.
 */
#include "demo/scenes/interference_scene.h"

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t oneBand = 31;

// Whether coordinate `at` lies in a band: the sine folded into itself.
bool inBand(const std::int16_t* outer, const std::int16_t* inner, std::uint16_t phase, int at) {
  // Only the low byte of each index counts, so a phase that overflows at 65536 causes no jump.
  const auto folded = static_cast<std::uint8_t>(inner[static_cast<std::uint8_t>(phase + at)] + at);
  return outer[folded] > 100;
}

}  // namespace

void interferenceScene(std::uint8_t endOrder) {
  do {
    int s = levelSum(interferenceRowChannels);
    // A sum of 64 moves the rows 4096 / 256 = 16 steps; below 16 they stand still.
    phase1 = static_cast<std::uint16_t>(phase1 +
                                        static_cast<std::uint16_t>(s * s) / interferenceRowDivisor);
    s = music.channelLevel(interferenceColumnChannel);
    phase2 = static_cast<std::uint16_t>(phase2 + static_cast<std::uint16_t>(s * s) /
                                                     interferenceColumnDivisor);
    // Whether a column is in a band does not depend on the row.
    std::uint8_t columns[screenWidth];
    for (int x = 0; x < screenWidth; ++x) {
      columns[x] = inBand(waveTable2, waveTable1, phase2, x) ? oneBand : 0;
    }
    std::uint8_t* out = backBuffer;
    for (int y = 0; y < screenHeight; ++y) {
      const std::uint8_t row = inBand(waveTable1, waveTable2, phase1, y) ? oneBand : 0;
      for (int x = 0; x < screenWidth; ++x) out[x] = static_cast<std::uint8_t>(row + columns[x]);
      out += screenWidth;
    }
    waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
