#include "demo/scenes/cone_scenes.h"

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t white = 255;
constexpr std::uint8_t black = 0;
constexpr std::uint8_t threshold = 128;

std::int16_t wave(int index) {
  return waveTable1[static_cast<std::uint8_t>(index)];
}

// waveTable1[low8(phase1 + x)] for every column: it does not depend on the row.
void columnTerms(std::int16_t* terms) {
  for (int x = 0; x < screenWidth; ++x) terms[x] = wave(phase1 + x);
}

}  // namespace

void coneThresholdScene(std::uint8_t endOrder) {
  std::int16_t columns[screenWidth];
  do {
    const int l = music.channelLevel(coneTurnChannel);
    phase1 = static_cast<std::uint16_t>(phase1 + ((l * l) >> coneTurnShift));
    columnTerms(columns);
    for (int y = 0; y < screenHeight; ++y) {
      const int t = wave(phase1 + y);
      std::uint8_t* out = screen + y * screenWidth;
      for (int x = 0; x < screenWidth; ++x) {
        const auto v =
            static_cast<std::uint16_t>(wave(t + x) + y + wave(columns[x] + y + phase1) + x);
        out[x] = pictureBuffer[v] > threshold ? white : black;
      }
    }
  } while (!sceneEnds(endOrder));
}

void coneBandScene(std::uint8_t endOrder) {
  buildConeTable();
  std::uint16_t ph = 280;
  std::int16_t columns[screenWidth];
  do {
    int a = music.channelLevel(coneDriftChannel);
    a = (a * a) >> coneBandShift;
    if (music.channelSample(coneGateChannel) == 0) phase2 = static_cast<std::uint16_t>(phase2 + a);
    int b = music.channelLevel(coneBandChannel);
    b = (b * b) >> coneBandShift;
    phase1 = static_cast<std::uint16_t>(phase1 + b);
    ph = static_cast<std::uint16_t>(ph + b);
    const long double swing = sinl(static_cast<long double>(ph) / 40);
    const auto lo = static_cast<std::uint8_t>(roundEven(100 * swing) + 135);
    const auto hi = static_cast<std::uint8_t>(roundEven(70 * swing) + 185);
    columnTerms(columns);
    for (int y = 0; y < screenHeight; ++y) {
      const int t = wave(phase1 + y);
      std::uint8_t* out = screen + y * screenWidth;
      for (int x = 0; x < screenWidth; ++x) {
        const auto v = static_cast<std::uint16_t>(256 * static_cast<std::uint8_t>(wave(t + x) + y) +
                                                  wave(columns[x] + y + phase2) + x);
        const std::uint8_t value = pictureBuffer[v];
        out[x] = lo <= value && value <= hi ? white : black;
      }
    }
  } while (!sceneEnds(endOrder));
}
