// Voice output: channel n plays on GF1 voice n. Notes become periods, periods
// frequency-control values, the 0..64 volume a logarithmic card volume with
// ramps, note starts a stop, reposition and restart of the voice.
//
// The work of a tick is split in three: updateChannel computes at the end of
// each channel's tick work; the ramp-down pass (fourth interrupt after the
// tick) fades out voices about to restart; the card update pass (fifth)
// writes positions, volumes and frequencies and starts the voices.
#pragma once

#include <array>
#include <cstdint>

#include "player/replay/replay_state.h"

// round(1712 * 2^(-i/768)): 64 entries per semitone; entry 64 * s is the
// period of semitone s in octave 4 for a C2 speed of 8363 Hz.
extern const std::array<std::uint16_t, 769> periodTable;
// Entry q (0..1813): the semitone whose period, rounded down to a multiple
// of 4, q reaches first; 11 below 960.
extern const std::array<std::uint8_t, 1814> periodNoteTable;
// GF1 volume words for volume index 0..256: 0x4000 .. 0xF7F0, linear
// amplitude close to i/256 of the top entry.
extern const std::array<std::uint16_t, 257> baseVolumeTable;

constexpr std::uint32_t periodScaleNumerator = 34254848;  // 4096 * 8363

// ((scale * T[s]) mod 2^32) >> 8, then >> octave. An octave below 0 (the
// reverse lookup of a very high C2 speed gives one) doubles the period per
// octave instead, the inverse of what the lookup did.
std::uint32_t periodOfNote(std::uint8_t semitone, std::int8_t octave, std::uint32_t scale);
// frequencyConstant / period, truncated to 16 bits as the card register
// takes it. A period of 0 is taken as 1.
std::uint16_t frequencyOfPeriod(std::uint32_t period);
// Sets the channel's note fields from its period.
void noteFromPeriod(ChannelState& c);

// A note as a note start plays it: a semitone of 12..15 carries into the
// octave, and the octave is limited to 0..9.
struct NotePitch {
  std::uint8_t semitone;
  std::int8_t octave;
};
NotePitch normalisedPitch(std::uint8_t semitone, std::uint8_t octave);

void updateChannel(int channel);
void rampDownPass();
void cardUpdatePass();
