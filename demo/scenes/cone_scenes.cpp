/*
 * Draws two black and white patterns by looking up a warped position in a table and comparing the
 * byte found with fixed or moving limits. Each frame advances the phases from channel levels,
 * copies waveTable1 into a ring, works out the column starts and then builds the picture row by
 * row in a local array that is copied straight to the screen. The threshold scene expects its
 * table in pictureBuffer beforehand; the band scene builds its own.
 */
#include "demo/scenes/cone_scenes.h"

#include <cstring>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t white = 255;
constexpr std::uint8_t black = 0;
constexpr std::uint8_t threshold = 128;

// low8(waveTable1[low8(phase1 + x)] + phase) for every column: where the
// innermost look-up of column x starts in the ring; the row adds y, so that
// ring[columns[x] + y] is waveTable1[low8(waveTable1[low8(phase1 + x)] + y + phase)].
void columnStarts(const std::int16_t* ring, std::uint16_t phase, std::uint8_t* columns) {
  // Both look-ups stay inside the 576 entries of the ring: here the index reaches at most 255 +
  // 319 = 574, and later a column start plus y at most 255 + 199 = 454.
  const std::int16_t* across = ring + static_cast<std::uint8_t>(phase1);
  for (int x = 0; x < screenWidth; ++x) columns[x] = static_cast<std::uint8_t>(across[x] + phase);
}

}  // namespace

void coneThresholdScene(std::uint8_t endOrder) {
  std::int16_t ring[waveRingLength];
  std::uint8_t columns[screenWidth];
  std::uint16_t index[screenWidth];
  std::uint8_t value[screenWidth];
  std::uint8_t row[screenWidth];
  do {
    const int l = music.channelLevel(coneTurnChannel);
    // Squaring favours loud notes: a level below 16 does not move the pattern, 32 moves it by 4
    // and 64 by 16.
    phase1 = static_cast<std::uint16_t>(phase1 + ((l * l) >> coneTurnShift));
    // Local copies, since the pixel stores may alias the show's state.
    copyWaveRing(waveTable1, ring);
    const std::uint16_t phase = phase1;
    const std::uint8_t* table = pictureBuffer;
    columnStarts(ring, phase, columns);
    for (int y = 0; y < screenHeight; ++y) {
      const int t = ring[static_cast<std::uint8_t>(phase + y)];
      const std::int16_t* across = ring + static_cast<std::uint8_t>(t);
      for (int x = 0; x < screenWidth; ++x)
        index[x] = static_cast<std::uint16_t>(across[x] + y + x);
      for (int x = 0; x < screenWidth; ++x) {
        // The 16-bit cast wraps the address within the 64K buffer, also when negative wave values
        // pull the sum below zero.
        value[x] = table[static_cast<std::uint16_t>(index[x] + ring[columns[x] + y])];
      }
      for (int x = 0; x < screenWidth; ++x) row[x] = value[x] > threshold ? white : black;
      std::memcpy(screen + y * screenWidth, row, screenWidth);
    }
  } while (!sceneEnds(endOrder));
}

void coneBandScene(std::uint8_t endOrder) {
  // Overwrites whatever picture pictureBuffer held.
  buildConeTable();
  // Local, so the band starts at the same place on each call: sin(280 / 40) is about 0.657, which
  // gives the limits 201 and 231. In the cone table that is a ring 24 to 54 away from the centre.
  std::uint16_t ph = 280;
  std::int16_t ring[waveRingLength];
  std::uint8_t columns[screenWidth];
  std::uint16_t index[screenWidth];
  std::uint8_t value[screenWidth];
  std::uint8_t row[screenWidth];
  do {
    int a = music.channelLevel(coneDriftChannel);
    a = (a * a) >> coneBandShift;
    // The drift stands still while the gate channel has a sample. Otherwise a level of 32 adds 2,
    // and one below 23 adds nothing.
    if (music.channelSample(coneGateChannel) == 0) phase2 = static_cast<std::uint16_t>(phase2 + a);
    int b = music.channelLevel(coneBandChannel);
    b = (b * b) >> coneBandShift;
    phase1 = static_cast<std::uint16_t>(phase1 + b);
    ph = static_cast<std::uint16_t>(ph + b);
    const long double swing = sinl(static_cast<long double>(ph) / 40);
    // The lower limit runs over 35..235 and the upper over 115..255, so both fit a byte. The band
    // is 80 wide at its darkest and 20 at its brightest, and the limits never cross.
    const auto lo = static_cast<std::uint8_t>(roundEven(100 * swing) + 135);
    const auto hi = static_cast<std::uint8_t>(roundEven(70 * swing) + 185);
    // Local copies, since the pixel stores may alias the show's state.
    copyWaveRing(waveTable1, ring);
    const std::uint8_t* table = pictureBuffer;
    // columnStarts also reads phase1, so both phases must be updated before this call.
    columnStarts(ring, phase2, columns);
    const std::uint16_t rowPhase = phase1;
    for (int y = 0; y < screenHeight; ++y) {
      const int t = ring[static_cast<std::uint8_t>(rowPhase + y)];
      const std::int16_t* across = ring + static_cast<std::uint8_t>(t);
      for (int x = 0; x < screenWidth; ++x) {
        // The warped row is cut to a byte and becomes the high byte of the address. Columns past
        // 255 carry into the next table row: x = 300 reads column 44 there, before the second wave
        // is added.
        index[x] = static_cast<std::uint16_t>(256 * static_cast<std::uint8_t>(across[x] + y) + x);
      }
      for (int x = 0; x < screenWidth; ++x) {
        value[x] = table[static_cast<std::uint16_t>(index[x] + ring[columns[x] + y])];
      }
      for (int x = 0; x < screenWidth; ++x)
        row[x] = lo <= value[x] && value[x] <= hi ? white : black;
      std::memcpy(screen + y * screenWidth, row, screenWidth);
    }
  } while (!sceneEnds(endOrder));
}
