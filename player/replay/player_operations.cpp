/*
 * Gives the rest of the program its controls over the replay and its questions about the loaded
 * song. The setters change replayState, channelState or song, the same data playerInterrupt works
 * from, and declare a ReplayChange before their first write to it. Volume, speed, tempo and loop
 * count are read back from publishedReplay, while the interrupt counter is read live with
 * interrupts off. Instrument and sample queries check their numbers first and answer 0 or an empty
 * string when out of range. startPlayback resets volumes, speed, tempo, pans, mutes and pause, so
 * settings of these made before it are lost.
 */
#include "player/replay/player_operations.h"

#include <algorithm>

#include "platform/pc.h"
#include "player/card.h"
#include "player/player_state.h"
#include "player/replay/playback.h"
#include "player/replay/replay_state.h"

namespace {

constexpr std::uint16_t maxVolume = 64;
// The two values differ only in bit 1, which is set to turn the output off; bit 3 stays set in
// both.
constexpr std::uint8_t lineOutOff = 0x0A;
constexpr std::uint8_t lineOutOn = 0x08;

// The zero byte after the song name doubles as the empty string.
const char* emptyString() {
  return &song.name[sizeof song.name - 1];
}

std::uint8_t* instrumentRecord(std::uint16_t instrument) {
  return instrument < song.instrumentCount ? song.instruments[instrument] : nullptr;
}

// The sample's record, or nothing for numbers out of range.
bool sampleOf(std::uint16_t instrument, std::uint16_t sample, SampleRecord& record) {
  const std::uint8_t* bytes = songSampleRecord(instrument, sample);
  if (!bytes) return false;
  record = loadRecord<SampleRecord>(bytes);
  return true;
}

// A field of the sample's record (read by name: the record is packed, so no
// pointer to its fields may be taken), or 0.
template <typename Read>
auto sampleField(std::uint16_t instrument, std::uint16_t sample, Read read) {
  // The record is filled only when sampleOf succeeds, so read must not run before that. The
  // fallback zero takes the type read returns, which keeps a byte field a byte in the deduced
  // result.
  SampleRecord record;
  return sampleOf(instrument, sample, record) ? read(record) : decltype(read(record)){0};
}

}  // namespace

// --- Card mixer, pause and replay options.

void setLineIn(std::uint8_t enable) {
  // The stored bit is inverted: enable 1 gives 0 and enable 0 gives 1. Only bit 0 of enable
  // counts.
  lineInBit = static_cast<std::uint8_t>((enable ^ 1) & 1);
}

void setMicrophone(std::uint8_t enable) {
  // Expects 0 or 1: 1 becomes 4, which is bit 2, and a larger number would set other bits.
  microphoneBit = static_cast<std::uint8_t>(enable * 4);
}

// While paused, playerInterrupt still acknowledges its interrupts but advances neither tickPhase
// nor interruptCount, so the song resumes where it stood and playSeconds stands still.
std::uint8_t togglePause() {
  ReplayChange change;
  replayState.paused ^= 1;
  gusMixControl(replayState.paused ? lineOutOff : lineOutOn);
  return replayState.paused;
}

void setPanEffects(std::uint8_t flag) {
  ReplayChange change;
  replayState.panCommandsEnabled = flag;
}

void setStopOnSpeedZero(std::uint8_t flag) {
  ReplayChange change;
  replayState.speedZeroStops = flag;
}

void setAmigaLimits(std::uint8_t flag) {
  ReplayChange change;
  // Only 1 selects the narrow range; every other value selects the wide one. The limits are kept
  // in song, not in replayState.
  if (flag == 1) {
    song.minPeriod = 453;
    song.maxPeriod = 3424;
  } else {
    song.minPeriod = 4;
    song.maxPeriod = 27392;
  }
}

// --- The loaded song.

const char* songName() {
  return song.name;
}
std::uint8_t songFormat() {
  return song.formatKind;
}
std::uint16_t orderCount() {
  return song.orderCount;
}
std::uint16_t patternsReferenced() {
  return song.patternsReferenced;
}
std::uint16_t instrumentCount() {
  return song.instrumentCount;
}
std::uint16_t headerChannels() {
  return song.headerChannels;
}
std::uint16_t channelsUsed() {
  return song.channelsUsed;
}
std::uint16_t restartPosition() {
  return song.restartPosition;
}
std::uint32_t patternBytes() {
  return song.patternBytes;
}
std::uint32_t instrumentBytes() {
  return song.instrumentBytes;
}

std::uint8_t patternRows(std::uint16_t order) {
  if (order >= song.orderCount) return 0;
  // rowLimit holds the number of the last row, so a limit of 63 means 64 rows.
  return static_cast<std::uint8_t>(song.rowLimit[song.orders[order]] + 1);
}

// --- Replay control and state.

void setPosition(std::uint16_t order) {
  if (order >= song.orderCount) return;
  ReplayChange change;
  // This loop covers activeVoices, while the state reset below covers processedChannels.
  for (int voice = 0; voice < song.activeVoices; ++voice) {
    gusSelectVoice(static_cast<std::uint8_t>(voice));
    gusStopSelectedVoice();
  }
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    clearChannel(c);
    c.volume = 0;
    c.level = 0;
    c.rowTick = 0;
    c.portaActive = 0;
  }
  ReplayState& r = replayState;
  r.globalLoopPending = 0;
  r.globalLoopCounter = 0;
  r.patternDelayActive = 0;
  r.patternDelayCount = 0;
  // A pattern break read just before would otherwise take the song elsewhere.
  r.jumpPending = 0;
  r.breakRow = 0;
  // nextOrder is one ahead of the entry to be played, as at the start of a song, where it is 1: a
  // jump to order 5 stores 6, with nextRow 0. Speed, tempo and tickCountdown are left alone, so
  // the new row waits for the current countdown to run out.
  r.nextOrder = static_cast<std::uint16_t>(order + 1);
  r.nextRow = 0;
}

void setGlobalVolume(std::uint16_t volume) {
  ReplayChange change;
  replayState.globalVolume = std::min(volume, maxVolume);
}

void setMasterVolume(std::uint16_t volume) {
  ReplayChange change;
  replayState.masterVolume = std::min(volume, maxVolume);
}

void resetGlobalVolume() {
  ReplayChange change;
  replayState.globalVolume = std::min<std::uint16_t>(song.initialGlobalVolume, maxVolume);
}

void setSpeed(std::uint16_t speed) {
  ReplayChange change;
  // Both are set together because playerInterrupt decrements the countdown before testing it for
  // 0: after a speed of 0, a new speed alone would step past zero and miss the row. While speed is
  // 0, only effect ticks run.
  replayState.speed = replayState.tickCountdown = speed & 0xFF;
}

void setTempo(std::uint16_t tempo) {
  ReplayChange change;
  // Only the low byte counts, so 300 becomes 44. The increment must follow each tempo change,
  // since the interrupt handler adds it to tickPhase and never looks at the tempo itself.
  replayState.tempo = static_cast<std::uint8_t>(tempo);
  replayState.tickIncrement = tickIncrementFor(replayState.tempo, replayState.interruptRate);
}

void resetSpeedAndTempo() {
  ReplayChange change;
  ReplayState& r = replayState;
  // setSpeed and setTempo leave patternSpeed and patternTempo untouched, which is what makes this
  // return possible.
  r.tempo = static_cast<std::uint8_t>(r.patternTempo);
  r.tickIncrement = tickIncrementFor(r.tempo, r.interruptRate);
  r.speed = r.tickCountdown = r.patternSpeed;
}

std::uint8_t currentPattern() {
  return song.orders[currentOrder()];
}
std::uint16_t globalVolume() {
  return publishedReplay.globalVolume.load();
}
std::uint16_t masterVolume() {
  return publishedReplay.masterVolume.load();
}
std::uint16_t currentSpeed() {
  return publishedReplay.speed.load();
}
std::uint8_t currentTempo() {
  return publishedReplay.tempo.load();
}
std::uint8_t loopCount() {
  return publishedReplay.loopCount.load();
}

std::uint32_t interruptCount() {
  pc::disableInterrupts();
  const std::uint32_t count = replayState.interruptCount;
  pc::enableInterrupts();
  return count;
}

// Count and rate are read in one stretch with interrupts off so that they belong together: 125000
// interrupts at 1250 a second give 100. Paused time is not counted, a rate of 0 gives 0, and the
// result wraps after 65535 seconds.
std::uint16_t playSeconds() {
  pc::disableInterrupts();
  const std::uint32_t count = replayState.interruptCount;
  const std::uint16_t rate = replayState.interruptRate;
  pc::enableInterrupts();
  return static_cast<std::uint16_t>(rate == 0 ? 0 : count / rate);
}

// --- Channels.

void setStereoSeparation(std::uint8_t separation) {
  if (!song.stereo) return;
  ReplayChange change;
  // Starts again from the song's initial pans, so it replaces what setChannelPan set. A separation
  // of 64 puts left at 64 and right at 192; explicit positions do not depend on it.
  placeStartPans(separation);
}

void setChannelPan(std::uint16_t channel, std::uint8_t pan) {
  if (!song.stereo || channel >= maxChannels) return;
  ReplayChange change;
  channelState[channel].pan = pan;
  // The channel number is also the voice number, and the voice must be selected before its pan is
  // written.
  gusSelectVoice(static_cast<std::uint8_t>(channel));
  gusSetPan(pan);
}

void setChannelMuted(std::uint16_t channel, std::uint8_t muted) {
  if (channel >= maxChannels) return;
  ReplayChange change;
  // A set bit means the channel is heard: muting channel 3 in a full mask leaves 0xFFFFFFF7. The
  // mask has 32 bits, so maxChannels must not exceed 32.
  const std::uint32_t bit = 1u << channel;
  if (muted == 1) {
    replayState.muteMask &= ~bit;
  } else {
    replayState.muteMask |= bit;
  }
}

// --- Instruments and samples.

void setSampleSilenced(std::uint16_t instrument, std::uint16_t sample, std::uint8_t flag) {
  std::uint8_t* bytes = songSampleRecord(instrument, sample);
  if (!bytes) return;
  ReplayChange change;
  auto record = loadRecord<SampleRecord>(bytes);
  record.silenced = flag;
  // The change was made in a local record and reaches the song only through this store.
  storeRecord(bytes, record);
}

const char* instrumentName(std::uint16_t instrument) {
  const std::uint8_t* record = instrumentRecord(instrument);
  // The name stands at the very start of the record, so the result points into the song's own data
  // and the caller must not free it.
  return record ? reinterpret_cast<const char*>(record) : emptyString();
}

std::uint8_t sampleCount(std::uint16_t instrument) {
  const std::uint8_t* record = instrumentRecord(instrument);
  return record ? loadRecord<InstrumentRecord>(record).sampleCount : 0;
}

const std::uint8_t* sampleRecord(std::uint16_t instrument, std::uint16_t sample) {
  const std::uint8_t* bytes = songSampleRecord(instrument, sample);
  // For numbers out of range the pointer leads to the single byte emptyString returns, not to a
  // whole record.
  return bytes ? bytes : reinterpret_cast<const std::uint8_t*>(emptyString());
}

std::uint32_t sampleLength(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.length; });
}

std::uint32_t sampleLoopStart(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.loopStart; });
}

std::uint32_t sampleLoopEnd(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.end; });
}

std::uint16_t sampleC2Speed(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.c2Speed; });
}

std::uint8_t sampleVolume(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.volume; });
}

std::uint8_t samplePan(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.defaultPan; });
}

std::uint8_t sampleLoopMode(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.loopMode; });
}

std::uint8_t sampleIs16Bit(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.is16Bit; });
}

// Returns the flag just as setSampleSilenced stored it, not reduced to 0 or 1.
std::uint8_t sampleSilenced(std::uint16_t instrument, std::uint16_t sample) {
  return sampleField(instrument, sample, [](const SampleRecord& r) { return r.silenced; });
}
