// The timeline: the fixed sequence of steps (a preparation, then one or two
// scenes), the state that all scenes share, the end test every scene runs
// after its frame, and the extended-precision arithmetic they all use.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

// --- shared state (all zero at program start) ---

constexpr int waveTableLength = 1001;
// waveTable1, waveTable2 and waveTable3 back to back: an index past the end of
// one table reads on into the next, and the bar scene relies on that.
extern std::int16_t waveTables[3 * waveTableLength];
inline std::int16_t* const waveTable1 = waveTables;
inline std::int16_t* const waveTable2 = waveTables + waveTableLength;
inline std::int16_t* const waveTable3 = waveTables + 2 * waveTableLength;

// Reads waveTables at `index` entries past the start of table `first`
// (0, 1 or 2), for look-ups whose index is computed from table values.
// An index past the last table wraps to the first: the timeline's tables never
// lead there, a state handed to the scene lab may.
inline std::int16_t waveAt(int first, std::uint32_t index) {
  return waveTables[(first * waveTableLength + index) % (3 * waveTableLength)];
}

extern std::uint16_t phase1;
extern std::uint16_t phase2;
extern std::uint16_t sceneChoice;

// --- tables the preparations build in the work buffers ---

// scratchBuffer: 161 x 101 words, word j * 161 + i = 2 * round(sqrt(i^2 + j^2)).
void buildDistanceTable();
// pictureBuffer: byte r * 256 + c = 4 * max(0, 15 - round(distance from (128, 128))).
void buildSpotTable();
// pictureBuffer: byte r * 256 + c = 255 - round(distance from (128, 128)).
void buildConeTable();

// The word of distanceTable for (i, j), read from scratchBuffer.
std::uint16_t distanceAt(int i, int j);

// --- the palette ramps of the preparations ---

void greyRamp63();   // setColor(i, i, i, i), i = 0..63
void greyRamp255();  // setColor(i, i / 4, i / 4, i / 4), i = 0..255
void ramp15();       // setColor(i, 4i, 4i, 4i), i = 0..15

// --- the end test ---

// True when the port of the keyboard controller holds the make code of Esc.
bool escapeDown();
// The test every scene runs after each frame: true when Esc is down or the
// song has passed order `endOrder`.
bool sceneEnds(std::uint8_t endOrder);

// --- x87 arithmetic ---
// Reals are long double (the co-processor's extended precision), evaluated in
// the order the formulas are written, and stored to integers rounding to
// nearest with ties to even, or truncating where a scene truncates.

// The co-processor's own pi (FLDPI): the 64-bit mantissa nearest to it. Written
// out, since libc++ 14 gives pi_v<long double> only a double's precision and a
// wider long double would hold more bits than the x87 had.
inline constexpr long double pi = 0xc.90fdaa22168c235p-2L;

// A result as the co-processor holds it: rounded to its 64-bit mantissa, ties
// to even. Where long double is the x87's own this changes nothing; where it is
// wider (WebAssembly's has 113 bits) a formula whose exact value is an integer
// then lands on the same side of it as on the x87.
inline long double extended(long double value) {
  if constexpr (LDBL_MANT_DIG == 64) {
    return value;
  } else {
    if (value == 0 || !std::isfinite(value)) return value;
    int exponent = 0;
    const long double mantissa = frexpl(value, &exponent);
    return ldexpl(nearbyintl(ldexpl(mantissa, 64)), exponent - 64);
  }
}

inline std::int32_t roundEven(long double value) {
  return static_cast<std::int32_t>(nearbyintl(value));
}
inline std::int32_t truncToZero(long double value) {
  return static_cast<std::int32_t>(truncl(value));
}
// round(amplitude * sin(k * pi / 128)) and the same with cos: the sine tables
// of 256 steps the preparations put into waveTable1 and waveTable2.
inline std::int16_t sine256(long double amplitude, int k) {
  return static_cast<std::int16_t>(roundEven(amplitude * sinl(k * pi / 128)));
}
inline std::int16_t cosine256(long double amplitude, int k) {
  return static_cast<std::int16_t>(roundEven(amplitude * cosl(k * pi / 128)));
}

// round(sqrt(n)) in integers. It equals roundEven(sqrtl(n)): the square root
// of an integer below 2^32 is never a half, nor within an extended-precision
// step of one, so neither a tie nor a rounding slip can arise.
std::int32_t roundedSqrt(std::uint32_t n);

// --- the sequence ---

struct TimelineStep {
  void (*prepare)();
  void (*scenes)();  // the step's scene or scenes, each with its last order
};

extern const TimelineStep timelineSteps[];
extern const int timelineStepCount;

// Steps 1.. in order, each preparation right after the previous scene.
void runTimeline();
// Told the number (1..21) of each step as its preparation begins; nothing in
// the show itself, the show's report listens here.
extern void (*timelineStepStarted)(int step);
