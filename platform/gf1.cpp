#include "platform/gf1.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::uint32_t positionMask = (1u << 29) - 1;  // 20.9 fixed point
constexpr std::uint32_t addressMask = gf1MaxMemoryBytes - 1;

// Voice Control and Volume Control bits.
constexpr std::uint8_t bitStopped = 0x01;
constexpr std::uint8_t bitStop = 0x02;
constexpr std::uint8_t bit16Bit = 0x04;     // Voice Control
constexpr std::uint8_t bitRollover = 0x04;  // Volume Control: for the wave position
constexpr std::uint8_t bitLoop = 0x08;
constexpr std::uint8_t bitBidirectional = 0x10;
constexpr std::uint8_t bitIrqEnable = 0x20;
constexpr std::uint8_t bitDecreasing = 0x40;
constexpr std::uint8_t bitPending = 0x80;

// Mix Control, Reset and DMA Control bits.
constexpr std::uint8_t mixLineOutOff = 0x02;
constexpr std::uint8_t mixLatchesOn = 0x08;
constexpr std::uint8_t mixIrqLatchSelect = 0x40;
constexpr std::uint8_t resetRun = 0x01;
constexpr std::uint8_t resetDacOn = 0x02;
constexpr std::uint8_t resetIrqOn = 0x04;
constexpr std::uint8_t dmaEnable = 0x01;
constexpr std::uint8_t dmaWideChannel = 0x04;
constexpr std::uint8_t dmaTcIrqEnable = 0x20;
constexpr std::uint8_t dmaData16 = 0x40;  // write; on read: terminal count pending
constexpr std::uint8_t dmaInvert = 0x80;

// Pan Position p attenuates the left side by panAttenuation[p] and the right by
// panAttenuation[15 - p] volume steps (256 a factor of two), -1 silences:
// round(128 * log2(15 / (15 - p))), a constant-power law.
constexpr std::array<int, 16> panAttenuation = {0,   13,  26,  41,  57,  75,  94,  116,
                                                141, 169, 203, 244, 297, 372, 500, -1};

// ISA lines and channels by latch code.
constexpr std::array<int, 8> irqByCode = {0, 2, 5, 3, 7, 11, 12, 15};
constexpr std::array<int, 8> dmaByCode = {0, 1, 3, 5, 6, 7, 0, 0};

constexpr std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
  return (a + b - 1) / b;
}

std::int32_t attenuated(const std::array<std::int32_t, 4096>& curve, int volume, int att) {
  if (att < 0 || volume < att) return 0;
  return curve[static_cast<std::size_t>(volume - att)];
}

// A 16-bit voice addresses words: bank bits 19-18 stay, the rest doubles.
int sample16(const std::uint8_t* ram, std::uint32_t wordAddress) {
  const std::uint32_t at = (wordAddress & 0xC0000) | ((wordAddress & 0x1FFFF) << 1);
  return static_cast<std::int16_t>(ram[at] | (ram[at + 1] << 8));
}

std::int16_t saturate(std::int64_t accumulated) {
  const std::int64_t value = (accumulated + (std::int64_t{1} << 23)) >> 24;
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

}  // namespace

Gf1::Gf1(Clock& clock, std::uint32_t memoryBytes)
    : clock_(clock),
      fittedBytes_(std::min(memoryBytes & ~0x3FFFFu, gf1MaxMemoryBytes)),
      dram_(gf1MaxMemoryBytes, 0) {
  // Volume index v = 256 e + m plays at (256 + m) * 2^e / 2^24: a linear
  // mantissa on an exponent, the log curve of the chip.
  for (std::size_t v = 0; v < curve_.size(); ++v) {
    curve_[v] = static_cast<std::int32_t>((256 + (v & 0xFF)) << (v >> 8));
  }
  timers_[0].step = gf1Timer1StepUs * psPerMicrosecond;
  timers_[1].step = gf1Timer2StepUs * psPerMicrosecond;
  rateBaseTime_ = clock_.now();
  reset();
  clock_.addSyncListener([this](Time t) {
    renderTo(t);
    flushAudio();
  });
}

Gf1::~Gf1() {
  for (Timer& t : timers_) clock_.cancel(t.event);
  clock_.cancel(voiceCheck_);
}

void Gf1::reset() {
  renderTo(clock_.now());
  std::fill(dram_.begin(), dram_.end(), std::uint8_t{0});
  // Line in and line out off, latches off: the card is silent until set up.
  mixControl_ = 0x03;
  latchArmed_ = false;
  irqLatch_ = dmaLatch_ = registerControl_ = 0;
  voiceSelect_ = registerSelect_ = dataLow_ = 0;
  dramAddress_ = 0;
  timerIndex_ = 0;
  samplingFrequency_ = joystickTrim_ = 0;
  for (Voice& v : voices_) v = Voice{};
  for (Timer& t : timers_) t.count = 0;
  reset_ = 0;
  chipReset();
  updateDmaRequest();
  updateIrqLine();
}

// What the Reset register's bit 0 does: voices and ramps stop, interrupts,
// timers and DMA clear, 14 voices. DRAM, positions and volumes stay.
void Gf1::chipReset() {
  for (Voice& v : voices_) {
    v.control = bitStopped | bitStop;
    v.volumeControl = bitStopped | bitStop;
    v.wavePending = v.rampPending = false;
    v.pan = 7;
    updateGains(v);
  }
  activeVoicesRegister_ = 0xC0 | (gf1MinActiveVoices - 1);
  setActiveVoices(gf1MinActiveVoices);
  for (Timer& t : timers_) {
    clock_.cancel(t.event);
    t.event = 0;
    t.running = t.masked = t.expired = t.irq = false;
  }
  timerControl_ = 0;
  dmaControl_ = 0;
  dmaStart_ = 0;
  dmaActive_ = dmaTcPending_ = false;
  samplingControl_ = 0;
}

void Gf1::attach(PortBus& bus, std::uint16_t basePort) {
  base_ = basePort;
  for (std::uint16_t offset : {0x000, 0x006, 0x008, 0x009, 0x00B, 0x00F}) {
    bus.attach(static_cast<std::uint16_t>(base_ + offset),
               static_cast<std::uint16_t>(base_ + offset), this);
  }
  bus.attach(static_cast<std::uint16_t>(base_ + 0x102), static_cast<std::uint16_t>(base_ + 0x105),
             this);
  bus.attach(static_cast<std::uint16_t>(base_ + 0x107), static_cast<std::uint16_t>(base_ + 0x107),
             this);
}

// --- output ------------------------------------------------------------------

Time Gf1::frameTime(std::int64_t frame) const {
  return rateBaseTime_ + periodTime(frame - rateBaseFrame_, gf1VoiceSlotHz, activeVoices());
}

std::int64_t Gf1::firstFrameAtOrAfter(Time t) const {
  if (t <= rateBaseTime_) return rateBaseFrame_;
  const WideInt numerator = static_cast<WideInt>(t - rateBaseTime_) * gf1VoiceSlotHz;
  const WideInt denominator = static_cast<WideInt>(activeVoices()) * psPerSecond;
  return rateBaseFrame_ + static_cast<std::int64_t>((numerator + denominator - 1) / denominator);
}

void Gf1::setActiveVoices(int voices) {
  voices = std::clamp(voices, gf1MinActiveVoices, gf1Voices);
  if (voices == activeVoices()) return;
  // The new rate starts with the next frame; frames so far leave at the old one.
  flushAudio();
  rateBaseTime_ = frameTime(frame_);
  rateBaseFrame_ = frame_;
  activeVoices_.store(voices, std::memory_order_relaxed);
}

void Gf1::setAudioSink(AudioSink sink) {
  flushAudio();
  sink_ = std::move(sink);
}

void Gf1::flushAudio() {
  if (!pending_.empty() && sink_) sink_(pending_.data(), pending_.size() / 2, outputRateHz());
  pending_.clear();
}

void Gf1::renderTo(Time t) {
  const std::int64_t target = firstFrameAtOrAfter(t);
  while (frame_ < target) {
    renderBlock(static_cast<std::size_t>(std::min<std::int64_t>(target - frame_, blockFrames)));
  }
}

void Gf1::renderBlock(std::size_t frames) {
  const bool running = reset_ & resetRun;
  const bool audible = running && (reset_ & resetDacOn) && !(mixControl_ & mixLineOutOff);
  const bool mix = sink_ && audible;
  const int voices = activeVoices();
  if (mix) {
    std::fill_n(left_.begin(), frames, 0);
    std::fill_n(right_.begin(), frames, 0);
    for (int i = 0; i < voices; ++i) {
      Voice& v = voices_[static_cast<std::size_t>(i)];
      if (v.control & bit16Bit) {
        renderVoice<true, true>(v, frames);
      } else {
        renderVoice<true, false>(v, frames);
      }
    }
  } else if (running) {
    for (int i = 0; i < voices; ++i) {
      renderVoice<false, false>(voices_[static_cast<std::size_t>(i)], frames);
    }
  }
  frame_ += static_cast<std::int64_t>(frames);
  if (!sink_) return;
  const std::size_t at = pending_.size();
  pending_.resize(at + 2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    pending_[at + 2 * i] = mix ? saturate(left_[i]) : std::int16_t{0};
    pending_[at + 2 * i + 1] = mix ? saturate(right_[i]) : std::int16_t{0};
  }
  if (pending_.size() >= 8 * blockFrames * 2) flushAudio();
}

// One voice through a block of frames: output the sample at the position
// (blended with the physically next one), then move, then step the ramp.
template <bool mix, bool wide>
void Gf1::renderVoice(Voice& v, std::size_t frames) {
  std::uint8_t control = v.control;
  std::uint8_t volumeControl = v.volumeControl;
  bool moving = !(control & (bitStopped | bitStop));
  bool ramping = !(volumeControl & (bitStopped | bitStop));
  if (!mix && !moving && !ramping) return;

  const std::uint8_t* ram = dram_.data();
  const std::uint32_t increment = v.increment, start = v.start, end = v.end;
  std::uint32_t position = v.position;
  int volume = v.volume;
  std::int32_t gainLeft = v.gainLeft, gainRight = v.gainRight;
  const int attLeft = panAttenuation[v.pan & 15], attRight = panAttenuation[15 - (v.pan & 15)];
  const int rampStep = v.rampRate & 0x3F;
  const std::int64_t dividerMask = (std::int64_t{1} << (3 * (v.rampRate >> 6))) - 1;
  const std::int64_t firstFrame = frame_;
  std::int64_t* left = left_.data();
  std::int64_t* right = right_.data();
  const int rampLow = v.rampStart << 4, rampHigh = v.rampEnd << 4;

  for (std::size_t i = 0; i < frames; ++i) {
    if constexpr (mix) {
      const std::uint32_t at = position >> 9;
      const std::uint32_t next = (at + 1) & addressMask;
      int s0, s1;
      if constexpr (wide) {
        s0 = sample16(ram, at);
        s1 = sample16(ram, next);
      } else {
        s0 = static_cast<std::int8_t>(ram[at]) * 256;
        s1 = static_cast<std::int8_t>(ram[next]) * 256;
      }
      const int s = s0 + (((s1 - s0) * static_cast<int>(position & 511)) >> 9);
      left[i] += std::int64_t{s} * gainLeft;
      right[i] += std::int64_t{s} * gainRight;
    }
    if (moving) {
      const bool down = control & bitDecreasing;
      bool crossed;
      std::uint32_t over;
      if (!down) {
        position = (position + increment) & positionMask;
        crossed = position >= end;
        over = position - end;
      } else {
        position = (position - increment) & positionMask;
        crossed = position <= start;
        over = start - position;
      }
      if (crossed) {
        if (control & bitIrqEnable) v.wavePending = true;
        if (control & bitLoop) {
          if (control & bitBidirectional) {
            control ^= bitDecreasing;
            position = (control & bitDecreasing) ? end - over : start + over;
          } else {
            position = down ? end - over : start + over;
          }
          position &= positionMask;
        } else if (!(volumeControl & bitRollover)) {
          control |= bitStopped;
          position = down ? start : end;
          moving = false;
        }
      }
    }
    if (ramping && ((firstFrame + static_cast<std::int64_t>(i)) & dividerMask) == 0) {
      const bool down = volumeControl & bitDecreasing;
      bool reached;
      int over;
      if (!down) {
        volume += rampStep;
        reached = volume >= rampHigh;
        over = volume - rampHigh;
      } else {
        volume -= rampStep;
        reached = volume <= rampLow;
        over = rampLow - volume;
      }
      if (reached) {
        if (volumeControl & bitIrqEnable) v.rampPending = true;
        if (volumeControl & bitLoop) {
          if (volumeControl & bitBidirectional) {
            volumeControl ^= bitDecreasing;
            volume = (volumeControl & bitDecreasing) ? rampHigh - over : rampLow + over;
          } else {
            volume = down ? rampHigh - over : rampLow + over;
          }
        } else {
          volumeControl |= bitStopped;
          volume = down ? rampLow : rampHigh;
          ramping = false;
        }
      }
      volume = std::clamp(volume, 0, 4095);
      gainLeft = attenuated(curve_, volume, attLeft);
      gainRight = attenuated(curve_, volume, attRight);
    }
  }
  v.control = control;
  v.volumeControl = volumeControl;
  v.position = position;
  v.volume = volume;
  v.gainLeft = gainLeft;
  v.gainRight = gainRight;
}

void Gf1::updateGains(Voice& v) const {
  v.gainLeft = attenuated(curve_, v.volume, panAttenuation[v.pan & 15]);
  v.gainRight = attenuated(curve_, v.volume, panAttenuation[15 - (v.pan & 15)]);
}

// --- ports ---------------------------------------------------------------------

bool Gf1::is16BitRegister(std::uint8_t reg) const {
  switch (reg) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0x42:
    case 0x43:
      return true;
    default:
      return false;
  }
}

std::uint8_t Gf1::in8(std::uint16_t port) {
  renderTo(clock_.now());
  std::uint8_t value = 0xFF;
  switch (port - base_) {
    case 0x006:
      value = irqStatus();
      break;
    case 0x008: {
      const bool t1 = timers_[0].expired, t2 = timers_[1].expired;
      value = static_cast<std::uint8_t>((t1 || t2 ? 0x80 : 0) | (t1 ? 0x40 : 0) | (t2 ? 0x20 : 0));
      break;
    }
    case 0x102:
      value = voiceSelect_;
      break;
    case 0x103:
      value = registerSelect_;
      break;
    case 0x104:
      value = is16BitRegister(registerSelect_)
                  ? static_cast<std::uint8_t>(readRegister(registerSelect_))
                  : 0;
      break;
    case 0x105: {
      const std::uint16_t r = readRegister(registerSelect_);
      value = static_cast<std::uint8_t>(is16BitRegister(registerSelect_) ? r >> 8 : r);
      break;
    }
    case 0x107:
      value = dramAddress_ < fittedBytes_ ? dram_[dramAddress_] : 0;
      break;
    default:  // Mix Control and the timer data port are write-only: the bus floats
      break;
  }
  updateIrqLine();
  scheduleVoiceCheck();
  return value;
}

std::uint16_t Gf1::in16(std::uint16_t port) {
  if (port - base_ != 0x104) return PortDevice::in16(port);
  renderTo(clock_.now());
  const std::uint16_t r = readRegister(registerSelect_);
  updateIrqLine();
  scheduleVoiceCheck();
  // An 8-bit register answers on the high byte, where Data High sits.
  return is16BitRegister(registerSelect_) ? r : static_cast<std::uint16_t>(r << 8);
}

void Gf1::out8(std::uint16_t port, std::uint8_t value) {
  renderTo(clock_.now());
  const int offset = port - base_;
  // The latch port listens only right after a Mix Control write.
  if (offset != 0x000 && offset != 0x00B) latchArmed_ = false;
  switch (offset) {
    case 0x000:
      mixControl_ = value;
      latchArmed_ = true;
      break;
    case 0x008:
      timerIndex_ = value;
      break;
    case 0x009:
      if (timerIndex_ == 4) timerCommand(value);
      break;
    case 0x00B:
      if (latchArmed_ && registerControl_ == 0) {
        if (mixControl_ & mixIrqLatchSelect) {
          irqLatch_ = value;
        } else {
          dmaLatch_ = value;
        }
      }
      break;
    case 0x00F:
      registerControl_ = value;
      break;
    case 0x102:
      voiceSelect_ = value;
      break;
    case 0x103:
      registerSelect_ = value;
      break;
    case 0x104:
      dataLow_ = value;
      break;
    case 0x105:
      writeRegister(registerSelect_, is16BitRegister(registerSelect_)
                                         ? static_cast<std::uint16_t>(dataLow_ | (value << 8))
                                         : value);
      break;
    case 0x107:
      if (dramAddress_ < fittedBytes_) dram_[dramAddress_] = value;
      break;
    default:
      break;
  }
  updateDmaRequest();
  updateIrqLine();
  scheduleVoiceCheck();
}

void Gf1::out16(std::uint16_t port, std::uint16_t value) {
  if (port - base_ != 0x104) {
    PortDevice::out16(port, value);
    return;
  }
  renderTo(clock_.now());
  latchArmed_ = false;
  // A word to Data Low is a whole 16-bit register, or its high byte the value
  // of an 8-bit one.
  writeRegister(registerSelect_,
                is16BitRegister(registerSelect_) ? value : static_cast<std::uint16_t>(value >> 8));
  updateDmaRequest();
  updateIrqLine();
  scheduleVoiceCheck();
}

Time Gf1::readyTime(std::uint16_t port, Time now) {
  const int offset = port - base_;
  // A poll of DMA Control waits for the transfer's terminal count.
  if ((offset == 0x104 || offset == 0x105) && registerSelect_ == 0x41 && dmaActive_ &&
      !dmaTcPending_ && dmaRequested_ && dmaDue_) {
    const Time due = dmaDue_(dmaRequested_);
    if (due > now) return due;
  }
  return now;
}

// --- registers -------------------------------------------------------------------

void Gf1::writeRegister(std::uint8_t reg, std::uint16_t value) {
  if (reg <= 0x0D) {
    writeVoiceRegister(voices_[voiceSelect_ & 0x1F], reg, value);
    return;
  }
  const auto byte = static_cast<std::uint8_t>(value);
  switch (reg) {
    case 0x0E:
      activeVoicesRegister_ = byte | 0xC0;
      setActiveVoices((byte & 0x1F) + 1);
      break;
    case 0x41:
      writeDmaControl(byte);
      break;
    case 0x42:
      dmaStart_ = value;
      break;
    case 0x43:
      dramAddress_ = (dramAddress_ & 0xF0000) | value;
      break;
    case 0x44:
      dramAddress_ = (dramAddress_ & 0xFFFF) | ((byte & 0x0Fu) << 16);
      break;
    case 0x45:
      // Clearing an enable bit acknowledges that timer's interrupt.
      timerControl_ = byte;
      if (!(byte & 0x04)) timers_[0].irq = false;
      if (!(byte & 0x08)) timers_[1].irq = false;
      break;
    case 0x46:
      timers_[0].count = byte;
      break;
    case 0x47:
      timers_[1].count = byte;
      break;
    case 0x48:
      samplingFrequency_ = byte;
      break;
    case 0x49:
      samplingControl_ = byte;
      break;
    case 0x4B:
      joystickTrim_ = byte;
      break;
    case 0x4C:
      writeReset(byte);
      break;
    default:
      break;
  }
}

void Gf1::writeVoiceRegister(Voice& v, std::uint8_t reg, std::uint16_t value) {
  const auto byte = static_cast<std::uint8_t>(value);
  const auto setPending = [byte](bool& pending) {
    // Bit 7 written 0 clears the voice's request; with the enable bit, 1 forces one.
    if (!(byte & bitPending)) {
      pending = false;
    } else if (byte & bitIrqEnable) {
      pending = true;
    }
  };
  switch (reg) {
    case 0x00:
      v.control = byte & 0x7F;
      setPending(v.wavePending);
      break;
    case 0x01:
      v.frequency = value;
      v.increment = value >> 1;
      break;
    case 0x02:
      v.start = (v.start & 0xFFFF) | ((value & 0x1FFFu) << 16);
      break;
    case 0x03:
      v.start = (v.start & ~0xFFFFu) | (value & 0xFFE0u);
      break;
    case 0x04:
      v.end = (v.end & 0xFFFF) | ((value & 0x1FFFu) << 16);
      break;
    case 0x05:
      v.end = (v.end & ~0xFFFFu) | (value & 0xFFE0u);
      break;
    case 0x06:
      v.rampRate = byte;
      break;
    case 0x07:
      v.rampStart = byte;
      break;
    case 0x08:
      v.rampEnd = byte;
      break;
    case 0x09:
      v.volume = value >> 4;
      updateGains(v);
      break;
    case 0x0A:
      v.position = (v.position & 0xFFFF) | ((value & 0x1FFFu) << 16);
      break;
    case 0x0B:
      v.position = (v.position & ~0xFFFFu) | value;
      break;
    case 0x0C:
      v.pan = byte & 0x0F;
      updateGains(v);
      break;
    case 0x0D:
      v.volumeControl = byte & 0x7F;
      setPending(v.rampPending);
      break;
    default:
      break;
  }
}

std::uint16_t Gf1::readVoiceRegister(Voice& v, std::uint8_t reg) const {
  switch (reg) {
    case 0x00:
      return static_cast<std::uint16_t>(v.control | (v.wavePending ? bitPending : 0));
    case 0x01:
      return v.frequency;
    case 0x02:
      return static_cast<std::uint16_t>((v.start >> 16) & 0x1FFF);
    case 0x03:
      return static_cast<std::uint16_t>(v.start & 0xFFE0);
    case 0x04:
      return static_cast<std::uint16_t>((v.end >> 16) & 0x1FFF);
    case 0x05:
      return static_cast<std::uint16_t>(v.end & 0xFFE0);
    case 0x06:
      return v.rampRate;
    case 0x07:
      return v.rampStart;
    case 0x08:
      return v.rampEnd;
    case 0x09:
      return static_cast<std::uint16_t>(v.volume << 4);
    case 0x0A:
      return static_cast<std::uint16_t>((v.position >> 16) & 0x1FFF);
    case 0x0B:
      return static_cast<std::uint16_t>(v.position & 0xFFFF);
    case 0x0C:
      return v.pan;
    case 0x0D:
      return static_cast<std::uint16_t>(v.volumeControl | (v.rampPending ? bitPending : 0));
    default:
      return 0;
  }
}

std::uint16_t Gf1::readRegister(std::uint8_t reg) {
  if (reg >= 0x80 && reg <= 0x8D)
    return readVoiceRegister(voices_[voiceSelect_ & 0x1F], reg & 0x7F);
  switch (reg) {
    case 0x8E:
      return activeVoicesRegister_;
    case 0x8F:
      return irqSource();
    case 0x41: {
      // The read acknowledges the terminal-count interrupt.
      const auto value =
          static_cast<std::uint8_t>((dmaControl_ & ~dmaData16) | (dmaTcPending_ ? dmaData16 : 0));
      dmaTcPending_ = false;
      return value;
    }
    case 0x42:
      return dmaStart_;
    case 0x43:
      return static_cast<std::uint16_t>(dramAddress_ & 0xFFFF);
    case 0x44:
      return static_cast<std::uint16_t>(dramAddress_ >> 16);
    case 0x45:
      return timerControl_;
    case 0x46:
      return timers_[0].count;
    case 0x47:
      return timers_[1].count;
    case 0x48:
      return samplingFrequency_;
    case 0x49:  // no sampling here, so never a sampling interrupt (bit 6)
      return samplingControl_ & 0xBF;
    case 0x4B:
      return joystickTrim_;
    case 0x4C:
      return reset_;
    default:
      return 0;
  }
}

// Bit 0 clear holds the chip in reset; the write that leaves reset, like
// every write that enters it, clears the DAC and interrupt enables.
void Gf1::writeReset(std::uint8_t value) {
  if (!(value & resetRun)) {
    reset_ = 0;
    chipReset();
    return;
  }
  reset_ = (reset_ & resetRun) ? (value & 0x07) : resetRun;
}

// The lowest pending voice: bits 4-0 the voice, bit 6 clear for a ramp
// interrupt, bit 7 clear for a wavetable one; both set when none is left.
std::uint8_t Gf1::irqSource() {
  for (int i = 0; i < activeVoices(); ++i) {
    Voice& v = voices_[static_cast<std::size_t>(i)];
    if (!v.wavePending && !v.rampPending) continue;
    const auto value = static_cast<std::uint8_t>(i | 0x20 | (v.rampPending ? 0 : 0x40) |
                                                 (v.wavePending ? 0 : 0x80));
    v.wavePending = v.rampPending = false;
    return value;
  }
  return 0xE0;
}

void Gf1::writeDmaControl(std::uint8_t value) {
  dmaControl_ = value;
  dmaActive_ = value & dmaEnable;
  dmaBytes_ = 0;
}

// --- DMA -------------------------------------------------------------------------

int Gf1::latchedDma() const {
  return dmaByCode[dmaLatch_ & 7];
}

int Gf1::latchedIrq() const {
  return irqByCode[irqLatch_ & 7];
}

void Gf1::updateDmaRequest() {
  const int want = dmaActive_ && (mixControl_ & mixLatchesOn) ? latchedDma() : 0;
  if (want == dmaRequested_) return;
  const int old = dmaRequested_;
  dmaRequested_ = want;
  if (!dmaRequest_) return;
  if (old) dmaRequest_(old, false, 0);
  const int divisor = ((dmaControl_ >> 3) & 3) + 1;
  if (want) dmaRequest_(want, true, periodTime(divisor, gf1DmaRateHz));
}

// Where byte n of the transfer lands. A 16-bit channel's start address is in
// the translated (word) form, and the transfer stays in its 256 KiB bank.
std::uint32_t Gf1::dmaAddress(std::uint32_t byte) const {
  const std::uint32_t start = static_cast<std::uint32_t>(dmaStart_) << 4;
  if (dmaControl_ & dmaWideChannel) {
    return (start & 0xC0000) | ((2 * (start & 0x3FFFF) + byte) & 0x3FFFF);
  }
  return (start + byte) & addressMask;
}

void Gf1::dmaFromHost(const std::uint8_t* data, std::size_t units, bool word) {
  renderTo(clock_.now());
  // Unsigned to signed: the top bit of every sample, i.e. of every byte, or
  // of every odd (high) byte for 16-bit data.
  const bool invert = dmaControl_ & dmaInvert;
  const bool data16 = dmaControl_ & dmaData16;
  for (std::size_t n = 0; n < units * (word ? 2 : 1); ++n) {
    std::uint8_t value = data[n];
    if (invert && (!data16 || (dmaBytes_ & 1))) value ^= 0x80;
    const std::uint32_t at = dmaAddress(dmaBytes_++);
    if (at < fittedBytes_) dram_[at] = value;
  }
}

void Gf1::dmaToHost(std::uint8_t* data, std::size_t units, bool word) {
  renderTo(clock_.now());
  for (std::size_t n = 0; n < units * (word ? 2 : 1); ++n) {
    const std::uint32_t at = dmaAddress(dmaBytes_++);
    data[n] = at < fittedBytes_ ? dram_[at] : 0;
  }
}

void Gf1::dmaTerminalCount() {
  renderTo(clock_.now());
  dmaActive_ = false;
  if (dmaControl_ & dmaTcIrqEnable) dmaTcPending_ = true;
  updateDmaRequest();
  updateIrqLine();
}

// --- timers and interrupts ---------------------------------------------------------

void Gf1::timerCommand(std::uint8_t value) {
  if (value & 0x80) {  // as on the AdLib: the reset bit alone, the rest ignored
    timers_[0].expired = timers_[1].expired = false;
    return;
  }
  timers_[0].masked = value & 0x40;
  timers_[1].masked = value & 0x20;
  for (int i = 0; i < 2; ++i) {
    Timer& t = timers_[static_cast<std::size_t>(i)];
    const bool run = value & (1 << i);
    if (run && !t.running) startTimer(i);
    if (!run && t.running) {
      clock_.cancel(t.event);
      t.event = 0;
      t.running = false;
    }
  }
}

// The counter starts at the count, steps up every 80 (320) us and expires
// when it passes FFh: 256 - count steps, counted from the start.
void Gf1::startTimer(int index) {
  Timer& t = timers_[static_cast<std::size_t>(index)];
  t.running = true;
  t.event = clock_.schedule(clock_.now() + (256 - t.count) * t.step,
                            [this, index] { timerExpired(index); });
}

void Gf1::timerExpired(int index) {
  renderTo(clock_.now());
  Timer& t = timers_[static_cast<std::size_t>(index)];
  t.event = clock_.schedule(clock_.now() + (256 - t.count) * t.step,
                            [this, index] { timerExpired(index); });
  if (!t.masked) t.expired = true;
  if (timerControl_ & (0x04 << index)) t.irq = true;
  updateIrqLine();
  scheduleVoiceCheck();
}

std::uint8_t Gf1::irqStatus() const {
  std::uint8_t status = 0;
  if (timers_[0].irq) status |= 0x04;
  if (timers_[1].irq) status |= 0x08;
  // Voice interrupts count only with the Reset register's interrupt enable.
  if (reset_ & resetIrqOn) {
    for (int i = 0; i < activeVoices(); ++i) {
      const Voice& v = voices_[static_cast<std::size_t>(i)];
      if (v.wavePending) status |= 0x20;
      if (v.rampPending) status |= 0x40;
    }
  }
  if (dmaTcPending_) status |= 0x80;
  return status;
}

// The card holds its line high while a status bit is set; the controller
// sees the rising edge. The callbacks come last: the interrupt they start
// may program the card again.
void Gf1::updateIrqLine() {
  const int want = (mixControl_ & mixLatchesOn) && irqStatus() ? latchedIrq() : 0;
  if (want == irqDriven_) return;
  const int old = irqDriven_;
  irqDriven_ = want;
  if (!irqLine_) return;
  if (old) irqLine_(old, false);
  if (want) irqLine_(want, true);
}

std::int64_t Gf1::framesToWaveIrq(const Voice& v) const {
  if (!(v.control & bitIrqEnable) || v.wavePending || (v.control & (bitStopped | bitStop)) ||
      v.increment == 0) {
    return -1;
  }
  if (!(v.control & bitDecreasing)) {
    return v.position >= v.end ? 1 : ceilDiv(v.end - v.position, v.increment);
  }
  return v.position <= v.start ? 1 : ceilDiv(v.position - v.start, v.increment);
}

std::int64_t Gf1::framesToRampIrq(const Voice& v) const {
  if (!(v.volumeControl & bitIrqEnable) || v.rampPending ||
      (v.volumeControl & (bitStopped | bitStop))) {
    return -1;
  }
  const int step = v.rampRate & 0x3F;
  const int low = v.rampStart << 4, high = v.rampEnd << 4;
  const int distance = (v.volumeControl & bitDecreasing) ? v.volume - low : high - v.volume;
  std::int64_t steps = 1;
  if (distance > 0) {
    if (step == 0) return -1;
    steps = ceilDiv(distance, step);
  }
  const std::int64_t divider = std::int64_t{1} << (3 * (v.rampRate >> 6));
  const std::int64_t first = ceilDiv(frame_, divider) * divider;
  return first + (steps - 1) * divider - frame_ + 1;
}

// A voice interrupt must reach the line at the frame that raises it, not at
// the next time something renders: the frame is worked out ahead and the
// clock stops there.
void Gf1::scheduleVoiceCheck() {
  clock_.cancel(voiceCheck_);
  voiceCheck_ = 0;
  if (irqDriven_ || !(mixControl_ & mixLatchesOn) || !latchedIrq() ||
      (reset_ & (resetRun | resetIrqOn)) != (resetRun | resetIrqOn)) {
    return;
  }
  std::int64_t soonest = -1;
  for (int i = 0; i < activeVoices(); ++i) {
    const Voice& v = voices_[static_cast<std::size_t>(i)];
    for (const std::int64_t n : {framesToWaveIrq(v), framesToRampIrq(v)}) {
      if (n > 0 && (soonest < 0 || n < soonest)) soonest = n;
    }
  }
  if (soonest < 0) return;
  voiceCheck_ = clock_.schedule(frameTime(frame_ + soonest), [this] {
    voiceCheck_ = 0;
    renderTo(clock_.now());
    updateIrqLine();
    scheduleVoiceCheck();
  });
}

}  // namespace platform
