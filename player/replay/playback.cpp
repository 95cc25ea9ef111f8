#include "player/replay/playback.h"

#include "platform/pc.h"
#include "player/card.h"
#include "player/player_state.h"
#include "player/replay/replay_state.h"
#include "player/replay/rows.h"
#include "player/replay/voice_output.h"

const std::array<std::uint8_t, 32> amplificationTable = {64, 64, 64, 64, 64, 63, 63, 62, 62, 61, 61,
                                                         60, 60, 59, 59, 58, 58, 58, 57, 57, 57, 56,
                                                         56, 56, 56, 55, 55, 55, 55, 54, 54, 54};

namespace {

constexpr std::uint8_t timer1Pending = 0x04;   // IRQ Status bit 2
constexpr std::uint8_t timer1InterruptOn = 4;  // Timer Control
constexpr std::uint8_t selectTimerRegister = 4;
constexpr std::uint8_t startTimer1 = 1;
constexpr std::uint8_t latchesForIrq = 0x48;  // latches on, next B+0xB write is the IRQ latch
constexpr std::uint8_t masterPicCommand = 0x20;
constexpr std::uint8_t masterPicMask = 0x21;
constexpr std::uint8_t slavePicCommand = 0xA0;
constexpr std::uint8_t slavePicMask = 0xA1;
constexpr std::uint8_t endOfInterrupt = 0x20;
constexpr std::uint8_t pitControl = 0x43;
constexpr std::uint8_t pitChannel0 = 0x40;
constexpr std::uint8_t pitChannel0Mode3 = 0x36;  // channel 0, low then high byte, square wave
constexpr std::uint32_t rampDownAfter = 4;       // interrupts after the tick
constexpr std::uint32_t cardUpdateAfter = 5;

// The two controllers have separate vector ranges: IRQ 5 is vector 0x0D and IRQ 11 is 0x73.
std::uint8_t vectorOfIrq(std::uint16_t irq) {
  return static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}

// Scales each entry's distance from entry 0. With amplification 48, an entry 640 above entry 0
// ends up 480 above it; 64 leaves the table unchanged. The difference is unsigned, so no entry may
// lie below entry 0.
void buildVolumeTable(std::uint8_t amplification) {
  const std::uint32_t b = baseVolumeTable[0];
  volumeTable[0] = baseVolumeTable[0];
  for (std::size_t i = 1; i < volumeTable.size(); ++i) {
    volumeTable[i] = static_cast<std::uint16_t>(b + (baseVolumeTable[i] - b) * amplification / 64);
  }
}

// A request from the slave also occupies the master's cascade line, so both need the command
// before further interrupts get through.
void endInterruptAtBothControllers() {
  pc::outPort8(slavePicCommand, endOfInterrupt);
  pc::outPort8(masterPicCommand, endOfInterrupt);
}

// Both masks are handled as one 16-bit word, so IRQ 11 is bit 3 of the slave, and the other lines
// keep their state. The read and write back must not be interrupted; both callers have interrupts
// off.
void setIrqMasked(std::uint16_t irq, bool masked) {
  const std::uint8_t master = pc::inPort8(masterPicMask);
  const std::uint8_t slave = pc::inPort8(slavePicMask);
  std::uint16_t mask = static_cast<std::uint16_t>(master | (slave << 8));
  const auto bit = static_cast<std::uint16_t>(1u << (irq & 15));
  mask = static_cast<std::uint16_t>(masked ? (mask | bit) : (mask & ~bit));
  pc::outPort8(masterPicMask, static_cast<std::uint8_t>(mask));
  pc::outPort8(slavePicMask, static_cast<std::uint8_t>(mask >> 8));
}

// The song-wide values at the start: from the song's header, at its first
// order entry, nothing muted, no pattern delay.
void startSongValues(ReplayState& r) {
  // A file may give a global volume above 64; the volume table ends there.
  r.globalVolume = std::min<std::uint16_t>(song.initialGlobalVolume, 64);
  r.speed = song.initialSpeed != 0 ? song.initialSpeed : 6;
  r.patternSpeed = r.tickCountdown = r.speed;
  r.tempo = song.initialTempo;
  r.patternTempo = r.tempo;
  r.tickIncrement = tickIncrementFor(r.tempo, r.interruptRate);

  r.tickPhase = 0;
  r.interruptsSinceTick = 0;
  r.interruptCount = 0;
  r.muteMask = 0xFFFFFFFF;
  r.nextRow = 0;
  r.nextOrder = 1;
  r.vibratoWaveform = r.tremoloWaveform = 0;
  r.loopCount = 0;
  r.paused = 0;
  r.patternDelayActive = 0;
  r.patternDelayCount = 0;
  r.patternDelayRow = 0;
  r.masterVolume = 64;
}

// The timer that drives the replay: the card's timer 1 on its IRQ, or the PC
// timer at 1000 Hz, chaining to the previous handler about 18.2 times a second.
void startTimer(ReplayState& r) {
  if (r.useCardTimer) {
    gusMixControl(latchesForIrq);
    gusOut8(irqDmaControlPort, irqLatchCode(cardIrq));
    setIrqMasked(cardIrq, false);
    r.timerVector = vectorOfIrq(cardIrq);
    r.savedTimerVector = pc::getVector(r.timerVector);
    pc::setVector(r.timerVector, playerInterrupt);
    gusWrite8(gf1Timer1Count, timer1Count);
    gusWrite8(gf1TimerControl, timer1InterruptOn);
    gusOut8(timerControlPort, selectTimerRegister);
    gusOut8(timerDataPort, startTimer1);
  } else {
    gusMixControl(0);
    r.chainCountdown = chainEvery;
    r.timerVector = pcTimerVector;
    r.savedTimerVector = pc::getVector(pcTimerVector);
    pc::setVector(pcTimerVector, playerInterrupt);
    pc::outPort8(pitControl, pitChannel0Mode3);
    pc::outPort8(pitChannel0, static_cast<std::uint8_t>(pcTimerCount & 0xFF));
    pc::outPort8(pitChannel0, static_cast<std::uint8_t>(pcTimerCount >> 8));
  }
}

void stopTimer(const ReplayState& r) {
  if (r.useCardTimer) {
    setIrqMasked(cardIrq, true);
    pc::setVector(r.timerVector, r.savedTimerVector);
    gusWrite8(gf1TimerControl, 0);
  } else {
    pc::outPort8(pitControl, pitChannel0Mode3);
    pc::outPort8(pitChannel0, 0);
    pc::outPort8(pitChannel0, 0);
    pc::setVector(pcTimerVector, r.savedTimerVector);
  }
}

}  // namespace

// An explicit position (bit 5) is p * 17 and goes to the card as it stands
// (the card uses its low four bits); left, centre and right lie panSeparation
// either side of 128, by a signed 8-bit product as the player computed it.
StartPan startPan(std::uint8_t d, std::uint8_t panSeparation) {
  if (d & panExplicit) return {static_cast<std::uint8_t>((d & 15) * 17), d};
  // With a separation of 64, the values 0, 1 and 2 give 64, 128 and 192, or 4, 8 and 12 for the
  // card. A separation above 127 turns negative in the cast and swaps the sides.
  const auto p = static_cast<std::int16_t>(128 + static_cast<std::int8_t>(d - 1) *
                                                     static_cast<std::int8_t>(panSeparation));
  return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p / 16)};
}

void placeStartPans(std::uint8_t panSeparation) {
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    const StartPan start = startPan(song.initialPan[static_cast<std::size_t>(n)], panSeparation);
    c.pan = c.panSent = start.pan;
    gusSelectVoice(static_cast<std::uint8_t>(n));
    gusWrite8(gf1PanPosition, start.panRegister);
  }
}

void startPlayback(std::uint8_t amplification, std::uint8_t panSeparation,
                   std::uint8_t useCardTimer) {
  // A second start without a stop would save our own vector as the previous one.
  if (replayState.running) stopPlayback();
  ReplayState& r = replayState;

  // Without a card interrupt (or one the card's latch cannot select), or
  // without a card at all, the card's timer would never tick and the song
  // would stand still: the PC timer drives it then.
  r.useCardTimer = irqLatchCode(cardIrq) == 0 || !cardPresent() ? 0 : useCardTimer;
  r.interruptRate = r.useCardTimer ? cardTimerRate : pcTimerRate;

  std::uint8_t a = static_cast<std::uint8_t>(amplification + 16);
  if (amplification == amplificationByChannels) {
    a = amplificationTable[static_cast<std::size_t>((song.channelsUsed + 31) & 31)];
  }
  buildVolumeTable(a);

  pc::disableInterrupts();
  startSongValues(r);

  channelState.fill(ChannelState{});
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) resetChannel(channelState[static_cast<std::size_t>(n)]);
  placeStartPans(panSeparation);

  savedMixControl = gusIn8(mixControlPort);

  startTimer(r);
  r.running = 1;
  publishQueries();
  pc::enableInterrupts();
}

void stopPlayback() {
  ReplayState& r = replayState;
  pc::disableInterrupts();
  if (!r.running) {
    pc::enableInterrupts();
    return;
  }
  gusMixControl(savedMixControl);
  stopTimer(r);
  r.running = 0;
  pc::enableInterrupts();

  for (int voice = processedChannels() - 1; voice >= 0; --voice) {
    gusSelectVoice(static_cast<std::uint8_t>(voice));
    gusStopSelectedVoice();
  }
  ReplayChange change;
  r.interruptCount = 0;
}

void playerInterrupt() {
  ReplayState& r = replayState;
  bool work = true;
  if (r.useCardTimer) {
    // The card's line may be raised by something other than timer 1. Such an interrupt advances
    // nothing but is still acknowledged at the end.
    if ((gusIn8(irqStatusPort) & timer1Pending) == 0) {
      work = false;
    } else {
      // Switching the timer interrupt off and on clears the pending request and arms the next one.
      gusWrite8(gf1TimerControl, 0);
      gusWrite8(gf1TimerControl, timer1InterruptOn);
    }
  }
  if (work && !r.paused) {
    ++r.interruptCount;
    decayLevels();
    ++r.interruptsSinceTick;
    const std::uint32_t before = r.tickPhase;
    r.tickPhase += r.tickIncrement;
    bool onlyLevels = false;  // no tick and no pass: nothing but the levels moved
    // A sum smaller than before means the phase wrapped. The remainder stays in tickPhase, so the
    // tempo does not drift.
    if (r.tickPhase < before) {
      r.interruptsSinceTick = 0;
      if (r.speed == 0) {
        effectTick();
      } else if (--r.tickCountdown == 0) {
        rowTick();
      } else {
        effectTick();
      }
    } else if (r.interruptsSinceTick == rampDownAfter) {
      rampDownPass();
    } else if (r.interruptsSinceTick == cardUpdateAfter) {
      cardUpdatePass();
    } else {
      onlyLevels = true;
    }
    if (onlyLevels) {
      publishLevels(processedChannels());
    } else {
      publishQueries(processedChannels());
    }
  }

  if (r.useCardTimer) {
    gusRead8(gf1IrqSource);
    endInterruptAtBothControllers();
    return;
  }
  // The PC timer runs faster than the previous handler expects, so that one is called only every
  // chainEvery interrupts. It acknowledges the interrupt itself, hence the return without doing so
  // here.
  if (--r.chainCountdown == 0) {
    r.chainCountdown = chainEvery;
    pc::chainTo(r.savedTimerVector);
    return;
  }
  endInterruptAtBothControllers();
}
