// What the scenes and the timeline's preparations share besides the show's
// state: wave-table look-ups, the tables the preparations build in the work
// buffers, the palette ramps, and the end test every scene runs after its
// frame.
#pragma once

#include <cstdint>

#include "state/show_state.h"

// Reads waveTables at `index` entries past the start of table `first`
// (0, 1 or 2), for look-ups whose index is computed from table values.
// An index past the last table wraps to the first: the timeline's tables never
// lead there, a state handed to the scene lab may.
inline std::int16_t waveAt(int first, std::uint32_t index) {
  return waveTables[(first * waveTableLength + index) % (3 * waveTableLength)];
}

// --- local copies for the pixel loops ---

// The scenes store pixels through byte pointers, and a byte store may alias
// anything, the show's state too: a loop that read the wave tables, the phases
// or the buffer pointers from the state would reload them after every store
// and could not keep them in registers. The pixel loops read local copies.

// Entries 0..255 of a wave table, then the same entries again up to
// waveRingLength, so that ring[low8(start) + i] is the table's entry
// low8(start + i) for every i below 320, without masking the index.
// Inline, so that the compiler sees that no pointer to the copy escapes.
constexpr int waveRingLength = 256 + 320;
inline void copyWaveRing(const std::int16_t* table, std::int16_t* ring) {
  for (int i = 0; i < waveRingLength; ++i) ring[i] = table[i & 0xFF];
}

// --- tables the preparations build in the work buffers ---

// scratchBuffer: 161 x 101 words, word j * 161 + i = 2 * round(sqrt(i^2 + j^2)).
void buildDistanceTable();
// pictureBuffer: byte r * 256 + c = 4 * max(0, 15 - round(distance from (128, 128))).
void buildSpotTable();
// pictureBuffer: byte r * 256 + c = 255 - round(distance from (128, 128)).
void buildConeTable();

// The word of distanceTable for (i, j), read from scratchBuffer.
constexpr int distanceColumns = 161;  // i = 0..160; rows j = 0..100
inline std::uint16_t distanceAt(int i, int j) {
  const int at = 2 * (j * distanceColumns + i);
  return static_cast<std::uint16_t>(scratchBuffer[at] | scratchBuffer[at + 1] << 8);
}

// --- the palette ramps ---

void greyRamp63();   // setColor(i, i, i, i), i = 0..63
void greyRamp255();  // setColor(i, i / 4, i / 4, i / 4), i = 0..255
void ramp15();       // setColor(i, 4i, 4i, 4i), i = 0..15

// --- the end test ---

// The test every scene runs after each frame: true when Esc is down or the
// song has passed order `endOrder`.
bool sceneEnds(std::uint8_t endOrder);
