// The replay's state (its records are in replay_records.h, held by the
// player's state), and the queries the show polls while the song plays.
//
// The timer interrupt is the only writer while a song plays; the start, the
// stop and the further operations write with interrupts masked. The show's
// thread reads the queries without a lock, while the interrupt may be running
// on the clock's thread: the queries therefore read a copy that every writer
// publishes (ReplayChange, and the end of every interrupt), never the records.
#pragma once

#include <cstdint>

#include "player/player_state.h"
#include "player/replay/queries.h"

// Channels the engine processes: 0 .. channelsUsed - 1.
inline int processedChannels() {
  return song.channelsUsed < maxChannels ? song.channelsUsed : maxChannels;
}

// The start values startPlayback gives each processed channel.
void resetChannel(ChannelState& c);
// The part of them a jump in the song gives a channel as well: no instrument,
// no command, the start period.
void clearChannel(ChannelState& c);

// The tick increment of a tempo at the interrupt rate:
// floor(floor(tempo * 2 / 5) * 2^32 / rate), in two 16-bit long-division steps.
std::uint32_t tickIncrementFor(std::uint8_t tempo, std::uint16_t rate);

// On every interrupt that is not paused: the levels fall by one step every 16
// interrupts, and the note-started flag lasts at most 96 interrupts.
void decayLevels();

// Copies what the queries answer; called by every writer when it is done.
// The interrupt changes only the channels it processes and copies those;
// one that only let the levels fall copies only what that changes.
void publishQueries(int channels = maxChannels);
void publishLevels(int channels);

// Masks interrupts for a change of the replay's state from the show's side,
// and publishes the change for the queries when done.
class ReplayChange {
 public:
  ReplayChange();
  ~ReplayChange();
  ReplayChange(const ReplayChange&) = delete;
  ReplayChange& operator=(const ReplayChange&) = delete;
};

// --- Further getters of a channel (the show's own queries are in queries.h),
// part of the player's interface for host programs as player_operations.h is.
// A channel number above 31 answers 0.
std::uint8_t channelSemitone(std::uint16_t channel);
std::uint8_t channelOctave(std::uint16_t channel);
std::uint16_t channelVolume(std::uint16_t channel);
std::uint8_t channelCommand(std::uint16_t channel);
std::uint8_t channelParameter(std::uint16_t channel);
std::uint16_t channelInstrument(std::uint16_t channel);
std::uint16_t channelPan(std::uint16_t channel);
std::uint8_t channelNoteStarted(std::uint16_t channel);
std::uint8_t channelMuted(std::uint16_t channel);
