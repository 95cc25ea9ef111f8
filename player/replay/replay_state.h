// The replay's whole state: one ChannelState per pattern channel and one
// ReplayState, and the queries the show polls while the song plays.
//
// The timer interrupt is the only writer while a song plays; the start, the
// stop and the further operations write with interrupts masked. The show's
// thread reads the queries without a lock, while the interrupt may be running
// on the clock's thread: the queries therefore read a copy that every writer
// publishes (ReplayChange, and the end of every interrupt), never the records.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/pc.h"
#include "player/replay/queries.h"
#include "player/song.h"

constexpr std::uint8_t noCommand = 0x7F;
constexpr std::uint16_t noChannelInstrument = 0xFF;
constexpr std::uint32_t startPeriod = 13696;       // 0x3580
constexpr std::uint32_t unitPeriodScale = 4096;    // a C2 speed of 8363 Hz
constexpr std::uint8_t restartVoice = 2;           // restartRequest: stop, reposition, start
constexpr std::uint8_t levelTimerWrap = 96;        // levelTimer counts 0..95
constexpr std::uint8_t levelDecayInterrupts = 16;  // one level step per 16 interrupts

struct ChannelState {
  std::uint8_t cellNote;        // high nibble octave, low semitone; 0xFE cut; 0xFF none
  std::uint8_t cellInstrument;  // instrument number minus 1; 0xFF none
  std::uint16_t instrument;     // in use, 0-based; 0xFF none
  std::uint16_t previousInstrument;
  std::uint16_t sampleInInstrument;  // one sample per instrument: always 0
  std::uint32_t startAddress;        // card address of the sample's first byte
  std::uint32_t endAddress;          // start + end (loop end when looped)
  std::uint32_t loopStartAddress;
  std::uint32_t sampleEnd;  // relative; the sample offset command stays below it
  std::uint8_t loopMode;    // 0 none, 1 forward, 2 bidirectional
  std::uint32_t periodScale;
  std::uint16_t defaultVolume;
  std::uint8_t pan;
  std::uint8_t panSent;
  std::uint8_t noteSemitone;
  std::uint8_t noteOctave;  // limited to 0..9
  std::uint8_t pitchSemitone;
  std::int8_t pitchOctave;  // after a slide, the unlimited octave of the reverse lookup
  std::uint32_t period;
  std::int32_t periodDelta;  // requested during this tick by slides and vibrato
  std::uint16_t frequency;
  std::uint16_t previousFrequency;
  std::uint16_t volume;      // 0..64, after tremolo, tremor and note cut
  std::uint16_t baseVolume;  // tremolo swings around it
  std::uint16_t tickStartVolume;
  std::uint16_t volumeIndex;  // 0..256 into volumeTable
  std::uint16_t sentVolumeIndex;
  std::uint8_t volumeColumn;  // 0..64 volume, 0x41..0xEF commands, 0xFF none
  std::uint8_t keyOff;
  std::uint8_t command;
  std::uint8_t parameter;
  std::uint8_t previousCommand;
  std::uint8_t lastParameter;  // one memory shared by all commands of the channel
  std::uint8_t rowTick;
  std::uint8_t retriggerCounter;
  std::uint8_t vibratoPosition;
  std::uint8_t vibratoDepth;
  std::uint8_t vibratoSpeed;
  std::uint8_t vibratoActive;  // 1 from the command, 2 from the volume column
  std::uint8_t vibratoWasActive;
  std::uint16_t vibratoFrequency;  // sent while vibrato runs; frequency stays
  std::uint8_t tremoloPosition;
  std::uint8_t tremoloDepth;
  std::uint8_t tremoloSpeed;
  std::uint32_t portaTarget;
  std::uint16_t portaSpeed;
  std::uint8_t portaActive;
  std::uint8_t tremorCounter;
  std::uint8_t tremorOn;
  std::uint8_t tremorOnTicks;
  std::uint8_t tremorOffTicks;
  std::uint16_t tremorVolume;
  std::array<std::uint16_t, 3> arpeggioFrequencies;
  std::uint8_t arpeggioStep;
  std::uint8_t arpeggioActive;
  std::uint8_t arpeggioWasActive;
  std::uint8_t glissando;
  std::uint16_t sampleOffset;
  std::uint8_t restartRequest;
  std::uint8_t level;       // 0..64, what channelLevel reports
  std::uint8_t levelTimer;  // interrupts since the last note start, 0..95
  std::uint8_t newNote;
  std::uint8_t noteStarted;
};

// The cells of the row being played: note, instrument, command, parameter, volume.
struct RowCell {
  std::uint8_t note;
  std::uint8_t instrument;
  std::uint8_t command;
  std::uint8_t parameter;
  std::uint8_t volume;
};
constexpr RowCell emptyCell{noNote, noInstrument, noCommand, 0, noVolume};

struct ReplayState {
  std::uint16_t orderIndex;
  std::uint16_t rowToRead;
  std::uint16_t nextOrder;
  std::uint16_t nextRow;
  std::uint16_t playedRow;
  std::uint16_t globalVolume;
  std::uint16_t masterVolume;
  std::uint16_t speed;
  std::uint8_t tempo;
  std::uint16_t patternSpeed;
  std::uint16_t patternTempo;
  std::uint16_t tickCountdown;
  std::uint8_t jumpPending;
  std::uint16_t jumpTarget;
  std::uint16_t breakRow;
  std::uint16_t patternStartRow;
  std::uint8_t breakInDelay;
  std::uint32_t tickIncrement;
  std::uint32_t tickPhase;
  std::uint32_t interruptsSinceTick;
  std::uint32_t interruptCount;
  std::uint16_t interruptRate;
  std::uint16_t chainCountdown;
  std::uint8_t paused;
  std::uint8_t loopCount;
  std::uint8_t globalLoopPending;
  std::uint8_t globalLoopCounter;
  std::uint16_t globalLoopRow;
  std::uint8_t patternDelayActive;
  std::uint8_t patternDelayCount;
  std::uint16_t patternDelayRow;
  std::uint8_t vibratoWaveform;
  std::uint8_t tremoloWaveform;
  std::uint32_t muteMask;  // bit n set: channel n audible
  std::uint8_t panCommandsEnabled;
  std::uint8_t speedZeroStops;
  std::uint8_t useCardTimer;
  platform::InterruptHandler savedTimerVector;
  std::uint8_t timerVector;  // the vector playerInterrupt sits on
  std::uint8_t running;      // started and not stopped since
  std::array<RowCell, maxChannels> rowCells;
};

extern std::array<ChannelState, maxChannels> channelState;
extern ReplayState replayState;

// Channels the engine processes: 0 .. channelsUsed - 1.
inline int processedChannels() {
  return song.channelsUsed < maxChannels ? song.channelsUsed : maxChannels;
}

// The start values startPlayback gives each processed channel.
void resetChannel(ChannelState& c);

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

// --- Further getters of a channel (the show's own queries are in queries.h).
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

// The published copy of the song-wide values, for the further operations.
struct PublishedReplay {
  std::atomic<std::uint16_t> playedRow{0};
  std::atomic<std::uint16_t> nextOrder{0};
  std::atomic<std::uint32_t> muteMask{0xFFFFFFFF};
  std::atomic<std::uint16_t> globalVolume{0};
  std::atomic<std::uint16_t> masterVolume{0};
  std::atomic<std::uint16_t> speed{0};
  std::atomic<std::uint8_t> tempo{0};
  std::atomic<std::uint8_t> loopCount{0};
};
extern PublishedReplay publishedReplay;
