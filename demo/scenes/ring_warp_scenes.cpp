#include "demo/scenes/ring_warp_scenes.h"

#include <algorithm>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t white = 63;
// round(sqrt(n)) < 50 exactly when n <= 2450, since 49.5 squared is 2450.25.
constexpr std::int64_t discLimit = 2450;
constexpr int warpAbove = 20;

struct Loudness {
  int a;  // of ringWarpChannelsA
  int b;  // of ringWarpChannelsB
};

Loudness readLoudness() {
  const int a = levelSum(ringWarpChannelsA);
  return {a, levelSum(ringWarpChannelsB)};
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
  do {
    const Loudness loud = readLoudness();
    phase1 = static_cast<std::uint16_t>(phase1 + std::max(squared(loud.a), ringLeastSteps));
    phase2 = static_cast<std::uint16_t>(phase2 + std::max(squared(loud.b), ringLeastSteps));
    for (int y = 0; y < screenHeight; ++y) {
      const std::int64_t dy = std::abs(y - 100 + waveTable1[(y + phase1 + k) & 0xFF]);
      k = screenWidth - 1;
      const std::int64_t room = discLimit - dy * dy;
      if (room < 0) continue;
      std::uint8_t* row = backBuffer + y * screenWidth;
      const int shift = y + phase2;
      for (int x = 0; x < screenWidth; ++x) {
        const std::int64_t dx = std::abs(x - 160 + waveTable2[(x + shift) & 0xFF]);
        if (dx * dx <= room) row[x] = white;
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
    bool bright[256];
    for (int i = 0; i < 256; ++i) bright[i] = w[i] > warpAbove;
    for (int y = 0; y < screenHeight; ++y) {
      const int c = w[(phase2 + y) & 0xFF];
      const int base = phase1 + y + c;
      std::uint8_t* row = backBuffer + y * screenWidth;
      for (int x = 0; x < screenWidth; ++x) {
        if (bright[(base + column[x]) & 0xFF]) row[x] = white;
      }
    }
    finishFrame();
  } while (!sceneEnds(endOrder));
}
