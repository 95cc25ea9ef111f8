// Every program-wide variable of the show, in one record: where the start-up
// put the screen and the work buffers, the palette and the generator words of
// the screen primitives, the packed files' result byte, the timeline's wave
// tables, phases and interlude choice, and the words the scenes keep from one
// frame or scene to the next. All zero at program start.
//
// The show's code uses them as the plain globals they are: each name below is
// the record's field of the same name. So the whole state is reset, saved and
// restored at once (the scene lab, the tests), and a variable added here is
// never left out of a reset or of a saved state.
//
// The bottom of the show: this header includes nothing of the project, and
// packed/ and screen/ reach the palette, the generator words and the packed
// files' result byte through it.
#pragma once

#include <cstdint>

constexpr int waveTableLength = 1001;
constexpr int rippleDistances = 200;

// 256 entries of red, green, blue, 6-bit DAC values.
using Palette = std::uint8_t[768];

// Where the screen and the three work buffers are: video memory at A000:0000,
// and three whole 64 KiB DOS blocks, each addressed from offset 0.
struct ShowBuffers {
  std::uint8_t* screen;
  std::uint8_t* backBuffer;
  std::uint8_t* pictureBuffer;
  std::uint8_t* scratchBuffer;
  std::uint16_t bufferSegments[3];  // the DOS blocks, released at the shutdown
};

// What the show computes and keeps; what the scene lab saves and restores.
struct ShowVariables {
  // The screen primitives: the palette uploadPalette sends (also the transfer
  // buffer of unpackToFile), and the state of nextRandom.
  Palette workPalette;
  std::uint16_t randomLow;
  std::uint16_t randomHigh;
  // The result of the last packed-file operation.
  std::uint8_t packedError;
  // waveTable1, waveTable2 and waveTable3 back to back: an index past the end
  // of one table reads on into the next, and the bar scene relies on that.
  std::int16_t waveTables[3 * waveTableLength];
  std::uint16_t phase1;
  std::uint16_t phase2;
  std::uint16_t sceneChoice;  // the routine the random interludes run
  // The ripple's displacement for each distance from the centre, rebuilt
  // every frame.
  std::int16_t rippleOffsets[rippleDistances];
  // The wire's own generator: a 32-bit linear congruential one, never
  // reseeded.
  std::uint32_t lcgSeed;
  // A scratch word that the jumping square adds to its column. The crossing
  // bars' vertical-bar loop leaves in it the width minus one of the last bar
  // it drew, so after step 13 the square stands 3, 9 or 15 pixels right of
  // its place.
  std::uint16_t squareShift;

  bool operator==(const ShowVariables&) const = default;
};

struct ShowState {
  ShowBuffers buffers;
  ShowVariables variables;
};

inline ShowState showState;

// Program start: every variable zero, no buffer yet.
inline void resetShowState() {
  showState = ShowState{};
}

inline constexpr std::uint8_t*& screen = showState.buffers.screen;
inline constexpr std::uint8_t*& backBuffer = showState.buffers.backBuffer;
inline constexpr std::uint8_t*& pictureBuffer = showState.buffers.pictureBuffer;
inline constexpr std::uint8_t*& scratchBuffer = showState.buffers.scratchBuffer;
inline constexpr auto& bufferSegments = showState.buffers.bufferSegments;

inline constexpr auto& workPalette = showState.variables.workPalette;
inline constexpr std::uint16_t& randomLow = showState.variables.randomLow;
inline constexpr std::uint16_t& randomHigh = showState.variables.randomHigh;
inline constexpr std::uint8_t& packedError = showState.variables.packedError;
inline constexpr auto& waveTables = showState.variables.waveTables;
inline constexpr std::int16_t* waveTable1 = showState.variables.waveTables;
inline constexpr std::int16_t* waveTable2 = showState.variables.waveTables + waveTableLength;
inline constexpr std::int16_t* waveTable3 = showState.variables.waveTables + 2 * waveTableLength;
inline constexpr std::uint16_t& phase1 = showState.variables.phase1;
inline constexpr std::uint16_t& phase2 = showState.variables.phase2;
inline constexpr std::uint16_t& sceneChoice = showState.variables.sceneChoice;
inline constexpr auto& rippleOffsets = showState.variables.rippleOffsets;
inline constexpr std::uint32_t& lcgSeed = showState.variables.lcgSeed;
inline constexpr std::uint16_t& squareShift = showState.variables.squareShift;
