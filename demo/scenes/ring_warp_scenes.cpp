#include "demo/scenes/ring_warp_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t white = 63;
// round(sqrt(n)) < 50 exactly when n <= 2450, since 49.5 squared is 2450.25.
constexpr int discLimit = 2450;
constexpr int warpAbove = 20;

struct Loudness {
  int a;  // of ringWarpChannelsA
  int b;  // of ringWarpChannelsB
};

Loudness readLoudness() {
  const int a = levelSum(ringWarpChannelsA);
  return {a, levelSum(ringWarpChannelsB)};
}

// The largest r with r * r <= n: the square root of an integer this small is
// correctly rounded in double, so truncating it cannot land on the wrong side.
int floorSqrt(int n) {
  return static_cast<int>(std::sqrt(static_cast<double>(n)));
}

int squared(int sum) {
  return static_cast<std::uint16_t>(sum * sum) / ringWarpDivisor;
}

void finishFrame() {
  waitRetrace();
  copyBuffer(backBuffer, screen);
  clearBuffer(backBuffer);
}

}  // namespace

void ringScene(std::uint8_t endOrder) {
  // The row's wave index takes the column counter left from the row before:
  // 319, but 0 for the very first row, as the preparation leaves it.
  int k = 0;
  std::int16_t ring[waveRingLength];
  do {
    const Loudness loud = readLoudness();
    phase1 = static_cast<std::uint16_t>(phase1 + std::max(squared(loud.a), ringLeastSteps));
    phase2 = static_cast<std::uint16_t>(phase2 + std::max(squared(loud.b), ringLeastSteps));
    // Local copies, since the pixel stores may alias the show's state.
    copyWaveRing(waveTable2, ring);
    const std::int16_t* w = waveTable1;
    const std::uint16_t rowPhase = phase1;
    const std::uint16_t columnPhase = phase2;
    std::uint8_t* buffer = backBuffer;
    for (int y = 0; y < screenHeight; ++y) {
      const int dy = std::abs(y - 100 + w[(y + rowPhase + k) & 0xFF]);
      k = screenWidth - 1;
      // Below 2^31 for every table value: |dy| is at most 32768 + 100.
      const int room = discLimit - dy * dy;
      if (room < 0) continue;
      // dx * dx <= room exactly when |dx| <= reach.
      const int reach = floorSqrt(room);
      std::uint8_t* row = buffer + y * screenWidth;
      const std::int16_t* across = ring + static_cast<std::uint8_t>(y + columnPhase);
      for (int x = 0; x < screenWidth; ++x) {
        const int dx = x - 160 + across[x];
        row[x] = -reach <= dx && dx <= reach ? white : row[x];
      }
    }
    finishFrame();
  } while (!sceneEnds(endOrder));
}

void warpScene(std::uint8_t endOrder) {
  do {
    const Loudness loud = readLoudness();
    phase1 = static_cast<std::uint16_t>(phase1 + std::clamp(squared(loud.a), 1, warpMostSteps));
    phase2 = static_cast<std::uint16_t>(phase2 + std::clamp(squared(loud.b), 1, warpMostSteps));
    const std::int16_t* w = waveTable1;
    // The column's part of the last index, and which entries lie above the threshold.
    int column[screenWidth];
    for (int x = 0; x < screenWidth; ++x) {
      const int a = w[(phase2 + x) & 0xFF];
      const int b = w[(phase1 + x + 1 + a) & 0xFF];
      column[x] = x + b;
    }
    // All ones for the entries above the threshold: the pixel loop selects
    // with it by arithmetic, since the compiler turns a select that keeps the
    // old byte into a branch, and the pattern is too irregular to predict.
    std::uint8_t bright[256];
    for (int i = 0; i < 256; ++i) bright[i] = w[i] > warpAbove ? 0xFF : 0;
    // Local copies, since the pixel stores may alias the show's state.
    const std::uint16_t rowPhase = phase1;
    const std::uint16_t columnPhase = phase2;
    std::uint8_t* buffer = backBuffer;
    for (int y = 0; y < screenHeight; ++y) {
      const int c = w[(columnPhase + y) & 0xFF];
      const int base = rowPhase + y + c;
      std::uint8_t* row = buffer + y * screenWidth;
      for (int x = 0; x < screenWidth; ++x) {
        const std::uint8_t mask = bright[(base + column[x]) & 0xFF];
        row[x] = static_cast<std::uint8_t>((row[x] & ~mask) | (white & mask));
      }
    }
    finishFrame();
  } while (!sceneEnds(endOrder));
}
