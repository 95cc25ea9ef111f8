// The records of the replay: one ChannelState per pattern channel, one
// ReplayState, and the copies of them that the queries read (replay_state.h
// says who writes them and when). They live in the player's state
// (player/player_state.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/pc.h"
#include "player/song.h"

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
  // Pan commands and the speed-0 stop are on from program start; the options
  // keep their values across loads and starts.
  std::uint8_t panCommandsEnabled = 1;
  std::uint8_t speedZeroStops = 1;
  std::uint8_t useCardTimer;
  platform::InterruptHandler savedTimerVector;
  std::uint8_t timerVector;  // the vector playerInterrupt sits on
  std::uint8_t running;      // started and not stopped since
  // The row being played.
  std::array<RowCell, maxChannels> rowCells;
};

// A value of the published copy: the show's thread loads it while the
// interrupt may store it, relaxed, as each query reads one value alone. A
// copy is a load and a store, so the record holding it is reset as a whole.
template <typename T>
class Published {
 public:
  constexpr Published(T value = T{}) : value_(value) {}
  Published(const Published& other) : value_(other.load()) {}
  Published& operator=(const Published& other) {
    store(other.load());
    return *this;
  }
  T load() const { return value_.load(std::memory_order_relaxed); }
  void store(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

// What the queries of one channel answer.
struct PublishedChannel {
  Published<std::uint8_t> level;
  Published<std::uint8_t> sample;
  Published<std::uint8_t> semitone;
  Published<std::uint8_t> octave;
  Published<std::uint16_t> volume;
  Published<std::uint8_t> command;
  Published<std::uint8_t> parameter;
  Published<std::uint16_t> instrument;
  Published<std::uint8_t> panSent;
  Published<std::uint8_t> noteStarted;
};

// The published copy of the song-wide values, for the further operations.
struct PublishedReplay {
  Published<std::uint16_t> playedRow;
  Published<std::uint16_t> nextOrder;
  Published<std::uint32_t> muteMask{0xFFFFFFFF};
  Published<std::uint16_t> globalVolume;
  Published<std::uint16_t> masterVolume;
  Published<std::uint16_t> speed;
  Published<std::uint8_t> tempo;
  Published<std::uint8_t> loopCount;
};
