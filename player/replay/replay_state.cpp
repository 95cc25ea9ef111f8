/*
 * Keeps a copy of the replay's state that other threads can read, beside the start values, the
 * tick increment and the level decay. Writers change channelState and replayState, then
 * publishQueries or publishLevels stores the values one by one in publishedChannels and
 * publishedReplay, where the getters load them. Each value is whole by itself, but two getters
 * called in a row may straddle an update.
 */
#include "player/replay/replay_state.h"

#include "platform/pc.h"

namespace {

// A value of a channel's published copy. Channel numbers are not checked by
// the callers; past the array there is nothing to read, and the answer is 0.
template <auto field>
auto published(std::uint16_t channel) {
  using Value = decltype((publishedChannels[0].*field).load());
  return channel < maxChannels ? (publishedChannels[channel].*field).load() : Value{0};
}

}  // namespace

std::uint32_t tickIncrementFor(std::uint8_t tempo, std::uint16_t rate) {
  const std::uint32_t ticksPerSecond = tempo * 2u / 5u;
  // The remainder of the first division feeds the second, so 64-bit arithmetic is not needed.
  // Tempo 125 at rate 1000 gives 50 ticks per second: high 3276, remainder 800, low 52428,
  // together 214748364. The rate must be above the ticks per second, or the high half no longer
  // fits, and it must not be 0.
  const std::uint32_t high = (ticksPerSecond << 16) / rate;
  const std::uint32_t remainder = (ticksPerSecond << 16) % rate;
  const std::uint32_t low = (remainder << 16) / rate;
  return (high << 16) | (low & 0xFFFF);
}

void clearChannel(ChannelState& c) {
  c.instrument = c.previousInstrument = noChannelInstrument;
  c.command = c.previousCommand = noCommand;
  c.period = startPeriod;
  c.periodScale = unitPeriodScale;
}

void resetChannel(ChannelState& c) {
  c = ChannelState{};
  // Comes after the zeroing, which would otherwise leave instrument 0, a valid number, and a
  // period scale of 0.
  clearChannel(c);
}

void decayLevels() {
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    ++c.levelTimer;
    // startNote sets levelTimer to 0, so the first step down comes 16 interrupts after a note. The
    // wrap at 96 is a multiple of 16 and keeps the steps evenly spaced.
    if (c.levelTimer % levelDecayInterrupts == 0 && c.level > 0) --c.level;
    if (c.levelTimer == levelTimerWrap) {
      c.levelTimer = 0;
      c.noteStarted = 0;
    }
  }
}

// The count is used as an array bound unchecked, so it must not exceed maxChannels.
void publishQueries(int channels) {
  for (std::size_t n = 0; n < static_cast<std::size_t>(channels); ++n) {
    const ChannelState& c = channelState[n];
    PublishedChannel& p = publishedChannels[n];
    p.level.store(c.level);
    p.sample.store(static_cast<std::uint8_t>(c.sampleInInstrument));
    p.semitone.store(c.noteSemitone);
    p.octave.store(c.noteOctave);
    p.volume.store(c.volume);
    p.command.store(c.command);
    p.parameter.store(c.parameter);
    p.instrument.store(c.instrument);
    p.panSent.store(c.panSent);
    p.noteStarted.store(c.noteStarted);
  }
  const ReplayState& r = replayState;
  publishedReplay.playedRow.store(r.playedRow);
  publishedReplay.nextOrder.store(r.nextOrder);
  publishedReplay.muteMask.store(r.muteMask);
  publishedReplay.globalVolume.store(r.globalVolume);
  publishedReplay.masterVolume.store(r.masterVolume);
  publishedReplay.speed.store(r.speed);
  publishedReplay.tempo.store(r.tempo);
  publishedReplay.loopCount.store(r.loopCount);
}

void publishLevels(int channels) {
  for (std::size_t n = 0; n < static_cast<std::size_t>(channels); ++n) {
    publishedChannels[n].level.store(channelState[n].level);
    publishedChannels[n].noteStarted.store(channelState[n].noteStarted);
  }
}

ReplayChange::ReplayChange() {
  pc::disableInterrupts();
}

ReplayChange::~ReplayChange() {
  // Publishes while interrupts are still masked, so the interrupt cannot change the records
  // halfway through the copy.
  publishQueries();
  pc::enableInterrupts();
}

std::uint8_t currentRow() {
  return static_cast<std::uint8_t>(publishedReplay.playedRow.load());
}

std::uint8_t currentOrder() {
  const std::uint16_t next = publishedReplay.nextOrder.load();
  // nextOrder is one past the order being played: 5 answers 4. The 0 of a reset state answers 0
  // instead of wrapping to 255.
  return static_cast<std::uint8_t>(next == 0 ? 0 : next - 1);
}

std::uint8_t channelSample(std::uint16_t channel) {
  return published<&PublishedChannel::sample>(channel);
}

std::uint8_t channelLevel(std::uint16_t channel) {
  return published<&PublishedChannel::level>(channel);
}

std::uint8_t channelSemitone(std::uint16_t channel) {
  return published<&PublishedChannel::semitone>(channel);
}

std::uint8_t channelOctave(std::uint16_t channel) {
  return published<&PublishedChannel::octave>(channel);
}

std::uint16_t channelVolume(std::uint16_t channel) {
  return published<&PublishedChannel::volume>(channel);
}

std::uint8_t channelCommand(std::uint16_t channel) {
  return published<&PublishedChannel::command>(channel);
}

std::uint8_t channelParameter(std::uint16_t channel) {
  return published<&PublishedChannel::parameter>(channel);
}

std::uint16_t channelInstrument(std::uint16_t channel) {
  return published<&PublishedChannel::instrument>(channel);
}

std::uint16_t channelPan(std::uint16_t channel) {
  return published<&PublishedChannel::panSent>(channel);
}

std::uint8_t channelNoteStarted(std::uint16_t channel) {
  return published<&PublishedChannel::noteStarted>(channel);
}

std::uint8_t channelMuted(std::uint16_t channel) {
  if (channel >= maxChannels) return 0;
  // A set bit means audible, hence the inversion. The range check above also keeps the shift below
  // 32.
  return (publishedReplay.muteMask.load() >> channel) & 1u ? 0 : 1;
}
