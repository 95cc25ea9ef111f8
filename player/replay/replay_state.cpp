#include "player/replay/replay_state.h"

#include "platform/pc.h"

namespace {

// Pan commands and the speed-0 stop are on from program start; the options
// keep their values across loads and starts.
ReplayState atProgramStart() {
  ReplayState r{};
  r.panCommandsEnabled = 1;
  r.speedZeroStops = 1;
  return r;
}

// What the queries of one channel answer.
struct PublishedChannel {
  std::atomic<std::uint8_t> level{0};
  std::atomic<std::uint8_t> sample{0};
  std::atomic<std::uint8_t> semitone{0};
  std::atomic<std::uint8_t> octave{0};
  std::atomic<std::uint16_t> volume{0};
  std::atomic<std::uint8_t> command{0};
  std::atomic<std::uint8_t> parameter{0};
  std::atomic<std::uint16_t> instrument{0};
  std::atomic<std::uint8_t> panSent{0};
  std::atomic<std::uint8_t> noteStarted{0};
};

std::array<PublishedChannel, maxChannels> publishedChannels;

constexpr auto relaxed = std::memory_order_relaxed;

// Channel numbers are not checked by the callers; past the array there is
// nothing to read.
const PublishedChannel* published(std::uint16_t channel) {
  return channel < maxChannels ? &publishedChannels[channel] : nullptr;
}

}  // namespace

std::array<ChannelState, maxChannels> channelState{};
ReplayState replayState = atProgramStart();
PublishedReplay publishedReplay;

std::uint32_t tickIncrementFor(std::uint8_t tempo, std::uint16_t rate) {
  const std::uint32_t ticksPerSecond = tempo * 2u / 5u;
  const std::uint32_t high = (ticksPerSecond << 16) / rate;
  const std::uint32_t remainder = (ticksPerSecond << 16) % rate;
  const std::uint32_t low = (remainder << 16) / rate;
  return (high << 16) | (low & 0xFFFF);
}

void resetChannel(ChannelState& c) {
  c = ChannelState{};
  c.instrument = noChannelInstrument;
  c.previousInstrument = noChannelInstrument;
  c.periodScale = unitPeriodScale;
  c.period = startPeriod;
  c.command = noCommand;
  c.previousCommand = noCommand;
}

void decayLevels() {
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    ++c.levelTimer;
    if (c.levelTimer % levelDecayInterrupts == 0 && c.level > 0) --c.level;
    if (c.levelTimer == levelTimerWrap) {
      c.levelTimer = 0;
      c.noteStarted = 0;
    }
  }
}

void publishQueries(int channels) {
  for (std::size_t n = 0; n < static_cast<std::size_t>(channels); ++n) {
    const ChannelState& c = channelState[n];
    PublishedChannel& p = publishedChannels[n];
    p.level.store(c.level, relaxed);
    p.sample.store(static_cast<std::uint8_t>(c.sampleInInstrument), relaxed);
    p.semitone.store(c.noteSemitone, relaxed);
    p.octave.store(c.noteOctave, relaxed);
    p.volume.store(c.volume, relaxed);
    p.command.store(c.command, relaxed);
    p.parameter.store(c.parameter, relaxed);
    p.instrument.store(c.instrument, relaxed);
    p.panSent.store(c.panSent, relaxed);
    p.noteStarted.store(c.noteStarted, relaxed);
  }
  const ReplayState& r = replayState;
  publishedReplay.playedRow.store(r.playedRow, relaxed);
  publishedReplay.nextOrder.store(r.nextOrder, relaxed);
  publishedReplay.muteMask.store(r.muteMask, relaxed);
  publishedReplay.globalVolume.store(r.globalVolume, relaxed);
  publishedReplay.masterVolume.store(r.masterVolume, relaxed);
  publishedReplay.speed.store(r.speed, relaxed);
  publishedReplay.tempo.store(r.tempo, relaxed);
  publishedReplay.loopCount.store(r.loopCount, relaxed);
}

void publishLevels(int channels) {
  for (std::size_t n = 0; n < static_cast<std::size_t>(channels); ++n) {
    publishedChannels[n].level.store(channelState[n].level, relaxed);
    publishedChannels[n].noteStarted.store(channelState[n].noteStarted, relaxed);
  }
}

ReplayChange::ReplayChange() {
  pc::disableInterrupts();
}

ReplayChange::~ReplayChange() {
  publishQueries();
  pc::enableInterrupts();
}

std::uint8_t currentRow() {
  return static_cast<std::uint8_t>(publishedReplay.playedRow.load(relaxed));
}

std::uint8_t currentOrder() {
  const std::uint16_t next = publishedReplay.nextOrder.load(relaxed);
  return static_cast<std::uint8_t>(next == 0 ? 0 : next - 1);
}

std::uint8_t channelSample(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->sample.load(relaxed) : 0;
}

std::uint8_t channelLevel(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->level.load(relaxed) : 0;
}

std::uint8_t channelSemitone(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->semitone.load(relaxed) : 0;
}

std::uint8_t channelOctave(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->octave.load(relaxed) : 0;
}

std::uint16_t channelVolume(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->volume.load(relaxed) : 0;
}

std::uint8_t channelCommand(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->command.load(relaxed) : 0;
}

std::uint8_t channelParameter(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->parameter.load(relaxed) : 0;
}

std::uint16_t channelInstrument(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->instrument.load(relaxed) : 0;
}

std::uint16_t channelPan(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->panSent.load(relaxed) : 0;
}

std::uint8_t channelNoteStarted(std::uint16_t channel) {
  const PublishedChannel* p = published(channel);
  return p ? p->noteStarted.load(relaxed) : 0;
}

std::uint8_t channelMuted(std::uint16_t channel) {
  if (channel >= maxChannels) return 0;
  return (publishedReplay.muteMask.load(relaxed) >> channel) & 1u ? 0 : 1;
}
