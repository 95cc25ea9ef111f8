#include "platform/gf1.h"

#include <algorithm>
#include <bit>

namespace platform {

namespace {

// Registers. Voice registers 00h..0Dh read back at their index | readBack.
constexpr std::uint8_t regVoiceControl = 0x00;
constexpr std::uint8_t regFrequencyControl = gf1RegFrequencyControl;
constexpr std::uint8_t regStartHigh = 0x02;
constexpr std::uint8_t regStartLow = 0x03;
constexpr std::uint8_t regEndHigh = 0x04;
constexpr std::uint8_t regEndLow = 0x05;
constexpr std::uint8_t regRampRate = 0x06;
constexpr std::uint8_t regRampStart = 0x07;
constexpr std::uint8_t regRampEnd = 0x08;
constexpr std::uint8_t regCurrentVolume = 0x09;
constexpr std::uint8_t regCurrentHigh = 0x0A;
constexpr std::uint8_t regCurrentLow = 0x0B;
constexpr std::uint8_t regPanPosition = 0x0C;
constexpr std::uint8_t regVolumeControl = 0x0D;
constexpr std::uint8_t regActiveVoices = 0x0E;
constexpr std::uint8_t readBack = 0x80;
constexpr std::uint8_t regReadActiveVoices = 0x8E;
constexpr std::uint8_t regIrqSource = 0x8F;
constexpr std::uint8_t regDmaControl = 0x41;
constexpr std::uint8_t regDmaStartAddress = 0x42;
constexpr std::uint8_t regDramAddressLow = 0x43;
constexpr std::uint8_t regDramAddressHigh = 0x44;
constexpr std::uint8_t regTimerControl = 0x45;
constexpr std::uint8_t regTimer1Count = 0x46;
constexpr std::uint8_t regTimer2Count = 0x47;
constexpr std::uint8_t regSamplingFrequency = 0x48;
constexpr std::uint8_t regSamplingControl = 0x49;
constexpr std::uint8_t regJoystickTrim = 0x4B;
constexpr std::uint8_t regReset = 0x4C;

constexpr std::uint8_t bitIrqEnable = Gf1Voice::bitIrqEnable;
constexpr std::uint8_t bitPending = Gf1Voice::bitPending;

// Location registers: the high word holds address bits 19-7, the low word
// bits 6-0 and the fraction (4 bits of it for Start and End).
constexpr std::uint16_t locationHighMask = 0x1FFF;
constexpr std::uint16_t boundaryLowMask = 0xFFE0;
constexpr std::uint8_t voiceSelectMask = 0x1F;
constexpr std::uint8_t activeVoicesTopBits = 0xC0;
constexpr std::uint8_t activeVoicesMask = 0x1F;
// Power-on and chip reset: 14 voices, the bits that read as 1 set.
constexpr std::uint8_t activeVoicesAtReset = activeVoicesTopBits | (gf1MinActiveVoices - 1);

// Mix Control bits.
constexpr std::uint8_t mixLineInOff = 0x01;
constexpr std::uint8_t mixLineOutOff = 0x02;
constexpr std::uint8_t mixLatchesOn = 0x08;
constexpr std::uint8_t mixIrqLatchSelect = 0x40;

// IRQ Status bits.
constexpr std::uint8_t statusTimer1 = 0x04;
constexpr std::uint8_t statusTimer2 = 0x08;
constexpr std::uint8_t statusWavetable = 0x20;
constexpr std::uint8_t statusRamp = 0x40;
constexpr std::uint8_t statusDmaTc = 0x80;

// IRQ Source: the voice in bits 4-0, bit 5 always set, bit 6 clear for a ramp
// interrupt and bit 7 clear for a wavetable one.
constexpr std::uint8_t sourceAlways = 0x20;
constexpr std::uint8_t sourceNoRamp = 0x40;
constexpr std::uint8_t sourceNoWave = 0x80;

// Timer Control (register 45h) interrupt enables; Timer Control port index
// and reads; Timer Data bits.
constexpr std::uint8_t timer1IrqEnable = 0x04;
constexpr std::uint8_t timerIndexTimers = 4;
constexpr std::uint8_t timerReadAny = 0x80;
constexpr std::uint8_t timerRead1 = 0x40;
constexpr std::uint8_t timerRead2 = 0x20;
constexpr std::uint8_t timerDataClearFlags = 0x80;
constexpr std::uint8_t timerDataMask1 = 0x40;
constexpr std::uint8_t timerDataMask2 = 0x20;

// Reset bits.
constexpr std::uint8_t resetRun = 0x01;
constexpr std::uint8_t resetDacOn = 0x02;
constexpr std::uint8_t resetIrqOn = 0x04;
constexpr std::uint8_t resetBits = 0x07;

// DMA Control bits.
constexpr std::uint8_t dmaEnable = 0x01;
constexpr std::uint8_t dmaWideChannel = 0x04;
constexpr int dmaDivisorShift = 3;  // bits 3-4: the rate divided by 1..4
constexpr std::uint8_t dmaTcIrqEnable = 0x20;
constexpr std::uint8_t dmaData16 = 0x40;  // write; on read: terminal count pending
constexpr std::uint8_t dmaInvert = 0x80;

// Sampling Control bit 6, a sampling interrupt, never set here.
constexpr std::uint8_t samplingIrqPending = 0x40;

// ISA lines and channels by latch code.
constexpr std::array<int, 8> irqByCode = {0, 2, 5, 3, 7, 11, 12, 15};
constexpr std::array<int, 8> dmaByCode = {0, 1, 3, 5, 6, 7, 0, 0};

// The registers' names in the log.
struct RegisterName {
  std::uint8_t reg;
  const char* name;
};
constexpr RegisterName registerNames[] = {
    {regVoiceControl, "Voice Control"},
    {regFrequencyControl, "Frequency Control"},
    {regStartHigh, "Start High"},
    {regStartLow, "Start Low"},
    {regEndHigh, "End High"},
    {regEndLow, "End Low"},
    {regRampRate, "Volume Ramp Rate"},
    {regRampStart, "Volume Ramp Start"},
    {regRampEnd, "Volume Ramp End"},
    {regCurrentVolume, "Current Volume"},
    {regCurrentHigh, "Current Location High"},
    {regCurrentLow, "Current Location Low"},
    {regPanPosition, "Pan Position"},
    {regVolumeControl, "Volume Control"},
    {regActiveVoices, "Active Voices"},
    {regReadActiveVoices, "Active Voices"},
    {regIrqSource, "IRQ Source"},
    {regDmaControl, "DMA Control"},
    {regDmaStartAddress, "DMA Start Address"},
    {regDramAddressLow, "DRAM I/O Address Low"},
    {regDramAddressHigh, "DRAM I/O Address High"},
    {regTimerControl, "Timer Control"},
    {regTimer1Count, "Timer 1 Count"},
    {regTimer2Count, "Timer 2 Count"},
    {regSamplingFrequency, "Sampling Frequency"},
    {regSamplingControl, "Sampling Control"},
    {regJoystickTrim, "Joystick Trim"},
    {regReset, "Reset"},
};

// Null for an index the chip ignores.
const char* registerName(std::uint8_t reg) {
  for (const RegisterName& r : registerNames) {
    if (r.reg == reg) return r.name;
  }
  return nullptr;
}

void setBit(std::uint32_t& mask, int index, bool on) {
  mask = on ? mask | gf1VoiceBit(index) : mask & ~gf1VoiceBit(index);
}

}  // namespace

Gf1::Gf1(Clock& clock, std::uint32_t memoryBytes)
    : clock_(clock), renderer_(clock.now(), memoryBytes) {
  timers_[0].step = gf1Timer1StepUs * psPerMicrosecond;
  timers_[1].step = gf1Timer2StepUs * psPerMicrosecond;
  reset();
  // Frames leave for the sink once the clock has settled, in one piece for
  // all the events it passed on the way.
  clock_.addSyncListener([this](Time t, Clock::SyncPoint point) {
    renderer_.renderTo(t);
    if (point == Clock::SyncPoint::settled && flushWhenSettled_) renderer_.flushAudio();
  });
}

Gf1::~Gf1() {
  for (Timer& t : timers_) clock_.cancel(t.event);
  clock_.cancel(voiceCheck_);
}

void Gf1::reset() {
  renderer_.renderTo(clock_.now());
  renderer_.powerOn();
  // Line in and line out off, latches off: the card is silent until set up.
  mixControl_ = mixLineInOff | mixLineOutOff;
  latchArmed_ = false;
  irqLatch_ = dmaLatch_ = registerControl_ = 0;
  voiceSelect_ = registerSelect_ = dataLow_ = 0;
  dramAddress_ = 0;
  timerIndex_ = 0;
  samplingFrequency_ = joystickTrim_ = 0;
  for (Timer& t : timers_) t.count = 0;
  reset_ = 0;
  chipReset();
  updateOutput();
  updateDmaRequest();
  updateIrqLine();
}

// What the Reset register's bit 0 does: voices and ramps stop, interrupts,
// timers and DMA clear, 14 voices. DRAM, positions and volumes stay.
void Gf1::chipReset() {
  renderer_.chipReset();
  waveIrqEnabled_ = rampIrqEnabled_ = 0;
  activeVoicesRegister_ = activeVoicesAtReset;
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

// The renderer mixes while the chip runs, and its sound is heard with the DAC
// on and the line out not muted.
void Gf1::updateOutput() {
  const bool running = reset_ & resetRun;
  renderer_.setOutput(running, running && (reset_ & resetDacOn) && !(mixControl_ & mixLineOutOff));
}

void Gf1::attach(PortBus& bus, std::uint16_t basePort) {
  base_ = basePort;
  for (const int offset : {gf1PortMixControl, gf1PortIrqStatus, gf1PortTimerControl,
                           gf1PortTimerData, gf1PortIrqDmaLatch, gf1PortRegisterControl}) {
    bus.attach(static_cast<std::uint16_t>(base_ + offset),
               static_cast<std::uint16_t>(base_ + offset), this);
  }
  bus.attach(static_cast<std::uint16_t>(base_ + gf1PortVoiceSelect),
             static_cast<std::uint16_t>(base_ + gf1PortDataHigh), this);
  bus.attach(static_cast<std::uint16_t>(base_ + gf1PortDram),
             static_cast<std::uint16_t>(base_ + gf1PortDram), this);
}

// --- ports ---------------------------------------------------------------------

bool Gf1::is16BitRegister(std::uint8_t reg) const {
  switch (reg) {
    case regFrequencyControl:
    case regStartHigh:
    case regStartLow:
    case regEndHigh:
    case regEndLow:
    case regCurrentVolume:
    case regCurrentHigh:
    case regCurrentLow:
    case readBack | regFrequencyControl:
    case readBack | regStartHigh:
    case readBack | regStartLow:
    case readBack | regEndHigh:
    case readBack | regEndLow:
    case readBack | regCurrentVolume:
    case readBack | regCurrentHigh:
    case readBack | regCurrentLow:
    case regDmaStartAddress:
    case regDramAddressLow:
      return true;
    default:
      return false;
  }
}

std::uint8_t Gf1::in8(std::uint16_t port) {
  renderer_.renderTo(clock_.now());
  std::uint8_t value = 0xFF;
  switch (port - base_) {
    case gf1PortIrqStatus:
      value = irqStatus();
      if (log_) log_->line(LogChannel::gf1, "IRQ Status -> 0x%02x", value);
      break;
    case gf1PortTimerControl: {
      const bool t1 = timers_[0].expired, t2 = timers_[1].expired;
      value = static_cast<std::uint8_t>((t1 || t2 ? timerReadAny : 0) | (t1 ? timerRead1 : 0) |
                                        (t2 ? timerRead2 : 0));
      break;
    }
    case gf1PortVoiceSelect:
      value = voiceSelect_;
      break;
    case gf1PortRegisterSelect:
      value = registerSelect_;
      break;
    case gf1PortDataLow:
      value = is16BitRegister(registerSelect_)
                  ? static_cast<std::uint8_t>(readRegister(registerSelect_))
                  : 0;
      break;
    case gf1PortDataHigh: {
      const std::uint16_t r = readRegister(registerSelect_);
      value = static_cast<std::uint8_t>(is16BitRegister(registerSelect_) ? r >> 8 : r);
      break;
    }
    case gf1PortDram:
      value = renderer_.readDram(dramAddress_);
      break;
    default:  // Mix Control and the timer data port are write-only: the bus floats
      break;
  }
  updateLines();
  return value;
}

std::uint16_t Gf1::in16(std::uint16_t port) {
  if (port - base_ != gf1PortDataLow) return PortDevice::in16(port);
  renderer_.renderTo(clock_.now());
  const std::uint16_t r = readRegister(registerSelect_);
  updateLines();
  // An 8-bit register answers on the high byte, where Data High sits.
  return is16BitRegister(registerSelect_) ? r : static_cast<std::uint16_t>(r << 8);
}

void Gf1::out8(std::uint16_t port, std::uint8_t value) {
  renderer_.renderTo(clock_.now());
  const int offset = port - base_;
  // Selecting changes nothing the lines follow; and while no voice can
  // interrupt, neither did the render before. (Half of all accesses.)
  if (offset == gf1PortRegisterSelect || offset == gf1PortVoiceSelect) {
    latchArmed_ = false;
    (offset == gf1PortRegisterSelect ? registerSelect_ : voiceSelect_) = value;
    if (waveIrqEnabled_ | rampIrqEnabled_) afterAccess();
    return;
  }
  // The latch port listens only right after a Mix Control write.
  if (offset != gf1PortMixControl && offset != gf1PortIrqDmaLatch) latchArmed_ = false;
  switch (offset) {
    case gf1PortMixControl:
      mixControl_ = value;
      latchArmed_ = true;
      updateOutput();
      if (log_) log_->line(LogChannel::gf1, "Mix Control = 0x%02x", value);
      break;
    case gf1PortTimerControl:
      timerIndex_ = value;
      break;
    case gf1PortTimerData:
      if (log_) log_->line(LogChannel::gf1, "Timer Data = 0x%02x", value);
      if (timerIndex_ == timerIndexTimers) timerCommand(value);
      break;
    case gf1PortIrqDmaLatch:
      if (latchArmed_ && registerControl_ == 0) {
        if (mixControl_ & mixIrqLatchSelect) {
          irqLatch_ = value;
          if (log_) log_->line(LogChannel::gf1, "IRQ latch = 0x%02x (irq %d)", value, latchedIrq());
        } else {
          dmaLatch_ = value;
          if (log_)
            log_->line(LogChannel::gf1, "DMA latch = 0x%02x (channel %d)", value, latchedDma());
        }
      }
      break;
    case gf1PortRegisterControl:
      registerControl_ = value;
      break;
    case gf1PortDataLow:
      dataLow_ = value;
      break;
    case gf1PortDataHigh: {
      const bool quiet = voiceInterruptsQuiet();
      writeRegister(registerSelect_, is16BitRegister(registerSelect_)
                                         ? static_cast<std::uint16_t>(dataLow_ | (value << 8))
                                         : value);
      if (quiet && registerSelect_ <= regVolumeControl && voiceInterruptsQuiet()) return;
      break;
    }
    case gf1PortDram:
      if (log_) log_->line(LogChannel::gf1, "DRAM 0x%05x = 0x%02x", dramAddress_, value);
      renderer_.writeDram(dramAddress_, value);
      break;
    default:
      break;
  }
  // So it is with latching a data byte, poking DRAM or choosing an index.
  const bool selectsOnly = offset == gf1PortDataLow || offset == gf1PortDram ||
                           offset == gf1PortTimerControl || offset == gf1PortRegisterControl;
  if (!selectsOnly || (waveIrqEnabled_ | rampIrqEnabled_)) afterAccess();
}

void Gf1::out16(std::uint16_t port, std::uint16_t value) {
  if (port - base_ != gf1PortDataLow) {
    PortDevice::out16(port, value);
    return;
  }
  renderer_.renderTo(clock_.now());
  latchArmed_ = false;
  const bool quiet = voiceInterruptsQuiet();
  // A word to Data Low is a whole 16-bit register, or its high byte the value
  // of an 8-bit one.
  writeRegister(registerSelect_,
                is16BitRegister(registerSelect_) ? value : static_cast<std::uint16_t>(value >> 8));
  if (quiet && registerSelect_ <= regVolumeControl && voiceInterruptsQuiet()) return;
  afterAccess();
}

// No voice can interrupt or has an interrupt pending, and none is worked out
// ahead: a voice register written in this state moves none of the lines.
bool Gf1::voiceInterruptsQuiet() const {
  const Gf1PendingIrqs& pending = renderer_.pendingIrqs();
  return !(waveIrqEnabled_ | rampIrqEnabled_ | pending.wave | pending.ramp) && !voiceCheck_;
}

Time Gf1::readyTime(std::uint16_t port, Time now) {
  const int offset = port - base_;
  // A poll of DMA Control waits for the transfer's terminal count.
  if ((offset == gf1PortDataLow || offset == gf1PortDataHigh) && registerSelect_ == regDmaControl &&
      dmaActive_ && !dmaTcPending_ && dmaRequested_ && dmaDue_) {
    const Time due = dmaDue_(dmaRequested_);
    if (due > now) return due;
  }
  return now;
}

// --- registers -------------------------------------------------------------------

void Gf1::logRegister(std::uint8_t reg, std::uint16_t value, const char* access) {
  const char* name = registerName(reg);
  const int digits = is16BitRegister(reg) ? 4 : 2;
  const int voice = voiceSelect_ & voiceSelectMask;
  if (!name) {
    log_->line(LogChannel::gf1, "register 0x%02x %s 0x%0*x", reg, access, digits, value);
  } else if ((reg & ~readBack) <= regVolumeControl) {
    log_->line(LogChannel::gf1, "voice %d %s %s 0x%0*x", voice, name, access, digits, value);
  } else {
    log_->line(LogChannel::gf1, "%s %s 0x%0*x", name, access, digits, value);
  }
}

void Gf1::writeRegister(std::uint8_t reg, std::uint16_t value) {
  if (log_) logRegister(reg, value, "=");
  if (reg <= regVolumeControl) {
    writeVoiceRegister(voiceSelect_ & voiceSelectMask, reg, value);
    return;
  }
  const auto byte = static_cast<std::uint8_t>(value);
  switch (reg) {
    case regActiveVoices:
      activeVoicesRegister_ = byte | activeVoicesTopBits;
      renderer_.setActiveVoices((byte & activeVoicesMask) + 1);
      break;
    case regDmaControl:
      writeDmaControl(byte);
      break;
    case regDmaStartAddress:
      dmaStart_ = value;
      break;
    case regDramAddressLow:
      dramAddress_ = (dramAddress_ & 0xF0000) | value;
      break;
    case regDramAddressHigh:
      dramAddress_ = (dramAddress_ & 0xFFFF) | ((byte & 0x0Fu) << 16);
      break;
    case regTimerControl:
      // Clearing an enable bit acknowledges that timer's interrupt.
      timerControl_ = byte;
      if (!(byte & timer1IrqEnable)) timers_[0].irq = false;
      if (!(byte & (timer1IrqEnable << 1))) timers_[1].irq = false;
      break;
    case regTimer1Count:
      timers_[0].count = byte;
      break;
    case regTimer2Count:
      timers_[1].count = byte;
      break;
    case regSamplingFrequency:
      samplingFrequency_ = byte;
      break;
    case regSamplingControl:
      samplingControl_ = byte;
      break;
    case regJoystickTrim:
      joystickTrim_ = byte;
      break;
    case regReset:
      writeReset(byte);
      break;
    default:
      break;
  }
}

void Gf1::writeVoiceRegister(int index, std::uint8_t reg, std::uint16_t value) {
  Gf1Voice& v = renderer_.voiceToChange(index);
  const auto byte = static_cast<std::uint8_t>(value);
  const auto setPending = [byte, index](std::uint32_t& pending) {
    // Bit 7 written 0 clears the voice's request; with the enable bit, 1 forces one.
    if (!(byte & bitPending)) {
      pending &= ~gf1VoiceBit(index);
    } else if (byte & bitIrqEnable) {
      pending |= gf1VoiceBit(index);
    }
  };
  switch (reg) {
    case regVoiceControl:
      v.control = byte & ~bitPending;
      v.updateDelta();
      setPending(renderer_.pendingIrqs().wave);
      setBit(waveIrqEnabled_, index, byte & bitIrqEnable);
      break;
    case regFrequencyControl:
      v.frequency = value;
      v.increment = value >> 1;
      v.updateDelta();
      break;
    case regStartHigh:
      v.start = (v.start & 0xFFFF) | ((value & std::uint32_t{locationHighMask}) << 16);
      break;
    case regStartLow:
      v.start = (v.start & ~0xFFFFu) | (value & boundaryLowMask);
      break;
    case regEndHigh:
      v.end = (v.end & 0xFFFF) | ((value & std::uint32_t{locationHighMask}) << 16);
      break;
    case regEndLow:
      v.end = (v.end & ~0xFFFFu) | (value & boundaryLowMask);
      break;
    case regRampRate:
      v.rampRate = byte;
      break;
    case regRampStart:
      v.rampStart = byte;
      break;
    case regRampEnd:
      v.rampEnd = byte;
      break;
    case regCurrentVolume:
      v.volume = value >> 4;
      v.updateGains();
      break;
    case regCurrentHigh:
      v.position = (v.position & 0xFFFF) | ((value & std::uint32_t{locationHighMask}) << 16);
      break;
    case regCurrentLow:
      v.position = (v.position & ~0xFFFFu) | value;
      break;
    case regPanPosition:
      v.pan = byte & Gf1Voice::panMask;
      v.updateGains();
      break;
    case regVolumeControl:
      v.volumeControl = byte & ~bitPending;
      setPending(renderer_.pendingIrqs().ramp);
      setBit(rampIrqEnabled_, index, byte & bitIrqEnable);
      break;
    default:
      break;
  }
}

std::uint16_t Gf1::readVoiceRegister(int index, std::uint8_t reg) const {
  const Gf1Voice& v = renderer_.voice(index);
  const auto pending = [index](std::uint32_t mask) {
    return (mask & gf1VoiceBit(index)) ? bitPending : 0;
  };
  switch (reg) {
    case regVoiceControl:
      return static_cast<std::uint16_t>(v.control | pending(renderer_.pendingIrqs().wave));
    case regFrequencyControl:
      return v.frequency;
    case regStartHigh:
      return static_cast<std::uint16_t>((v.start >> 16) & locationHighMask);
    case regStartLow:
      return static_cast<std::uint16_t>(v.start & boundaryLowMask);
    case regEndHigh:
      return static_cast<std::uint16_t>((v.end >> 16) & locationHighMask);
    case regEndLow:
      return static_cast<std::uint16_t>(v.end & boundaryLowMask);
    case regRampRate:
      return v.rampRate;
    case regRampStart:
      return v.rampStart;
    case regRampEnd:
      return v.rampEnd;
    case regCurrentVolume:
      return static_cast<std::uint16_t>(v.volume << 4);
    case regCurrentHigh:
      return static_cast<std::uint16_t>((v.position >> 16) & locationHighMask);
    case regCurrentLow:
      return static_cast<std::uint16_t>(v.position & 0xFFFF);
    case regPanPosition:
      return v.pan;
    case regVolumeControl:
      return static_cast<std::uint16_t>(v.volumeControl | pending(renderer_.pendingIrqs().ramp));
    default:
      return 0;
  }
}

std::uint16_t Gf1::readRegister(std::uint8_t reg) {
  if (reg >= readBack && reg <= (readBack | regVolumeControl))
    return readVoiceRegister(voiceSelect_ & voiceSelectMask, reg & ~readBack);
  switch (reg) {
    case regReadActiveVoices:
      return activeVoicesRegister_;
    case regIrqSource: {
      const std::uint8_t source = irqSource();
      if (log_) logRegister(reg, source, "->");
      return source;
    }
    case regDmaControl: {
      // The read acknowledges the terminal-count interrupt.
      const auto value =
          static_cast<std::uint8_t>((dmaControl_ & ~dmaData16) | (dmaTcPending_ ? dmaData16 : 0));
      dmaTcPending_ = false;
      return value;
    }
    case regDmaStartAddress:
      return dmaStart_;
    case regDramAddressLow:
      return static_cast<std::uint16_t>(dramAddress_ & 0xFFFF);
    case regDramAddressHigh:
      return static_cast<std::uint16_t>(dramAddress_ >> 16);
    case regTimerControl:
      return timerControl_;
    case regTimer1Count:
      return timers_[0].count;
    case regTimer2Count:
      return timers_[1].count;
    case regSamplingFrequency:
      return samplingFrequency_;
    case regSamplingControl:  // no sampling here, so never a sampling interrupt
      return samplingControl_ & ~samplingIrqPending;
    case regJoystickTrim:
      return joystickTrim_;
    case regReset:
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
  } else {
    reset_ = (reset_ & resetRun) ? (value & resetBits) : resetRun;
  }
  updateOutput();
}

// The lowest pending voice, and its request cleared; both type bits set when
// none is left.
std::uint8_t Gf1::irqSource() {
  Gf1PendingIrqs& pending = renderer_.pendingIrqs();
  const std::uint32_t any = (pending.wave | pending.ramp) & renderer_.activeMask();
  if (!any) return sourceAlways | sourceNoRamp | sourceNoWave;
  const int i = std::countr_zero(any);
  const auto value = static_cast<std::uint8_t>(
      i | sourceAlways | ((pending.ramp & gf1VoiceBit(i)) ? 0 : sourceNoRamp) |
      ((pending.wave & gf1VoiceBit(i)) ? 0 : sourceNoWave));
  pending.wave &= ~gf1VoiceBit(i);
  pending.ramp &= ~gf1VoiceBit(i);
  return value;
}

void Gf1::writeDmaControl(std::uint8_t value) {
  dmaControl_ = value;
  dmaActive_ = value & dmaEnable;
  dmaBytes_ = 0;
}

// --- DMA -------------------------------------------------------------------------

inline int Gf1::latchedDma() const {
  return dmaByCode[dmaLatch_ & 7];
}

inline int Gf1::latchedIrq() const {
  return irqByCode[irqLatch_ & 7];
}

inline void Gf1::updateDmaRequest() {
  const int want = dmaActive_ && (mixControl_ & mixLatchesOn) ? latchedDma() : 0;
  if (want == dmaRequested_) return;
  const int old = dmaRequested_;
  dmaRequested_ = want;
  if (!dmaRequest_) return;
  if (old) dmaRequest_(old, false, 0);
  const int divisor = ((dmaControl_ >> dmaDivisorShift) & 3) + 1;
  if (want) dmaRequest_(want, true, periodTime(divisor, gf1DmaRateHz));
}

// Where byte n of the transfer lands. A 16-bit channel's start address is in
// the translated (word) form, and the transfer stays in its 256 KiB bank.
std::uint32_t Gf1::dmaAddress(std::uint32_t byte) const {
  const std::uint32_t start = static_cast<std::uint32_t>(dmaStart_) << 4;
  if (dmaControl_ & dmaWideChannel) {
    return (start & 0xC0000) | ((2 * (start & 0x3FFFF) + byte) & 0x3FFFF);
  }
  return (start + byte) & gf1AddressMask;
}

void Gf1::dmaFromHost(const std::uint8_t* data, std::size_t units, bool word) {
  renderer_.renderTo(clock_.now());
  // Unsigned to signed: the top bit of every sample, i.e. of every byte, or
  // of every odd (high) byte for 16-bit data.
  const bool invert = dmaControl_ & dmaInvert;
  const bool data16 = dmaControl_ & dmaData16;
  for (std::size_t n = 0; n < units * (word ? 2 : 1); ++n) {
    std::uint8_t value = data[n];
    if (invert && (!data16 || (dmaBytes_ & 1))) value ^= 0x80;
    renderer_.writeDram(dmaAddress(dmaBytes_++), value);
  }
}

void Gf1::dmaToHost(std::uint8_t* data, std::size_t units, bool word) {
  renderer_.renderTo(clock_.now());
  for (std::size_t n = 0; n < units * (word ? 2 : 1); ++n) {
    data[n] = renderer_.readDram(dmaAddress(dmaBytes_++));
  }
}

void Gf1::dmaTerminalCount() {
  renderer_.renderTo(clock_.now());
  if (log_) log_->line(LogChannel::gf1, "DMA terminal count after %u bytes", dmaBytes_);
  dmaActive_ = false;
  if (dmaControl_ & dmaTcIrqEnable) dmaTcPending_ = true;
  updateDmaRequest();
  updateIrqLine();
}

// --- timers and interrupts ---------------------------------------------------------

void Gf1::timerCommand(std::uint8_t value) {
  if (value & timerDataClearFlags) {  // as on the AdLib: the reset bit alone, the rest ignored
    timers_[0].expired = timers_[1].expired = false;
    return;
  }
  timers_[0].masked = value & timerDataMask1;
  timers_[1].masked = value & timerDataMask2;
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
  renderer_.renderTo(clock_.now());
  Timer& t = timers_[static_cast<std::size_t>(index)];
  t.event = clock_.schedule(clock_.now() + (256 - t.count) * t.step,
                            [this, index] { timerExpired(index); });
  if (!t.masked) t.expired = true;
  if (timerControl_ & (timer1IrqEnable << index)) t.irq = true;
  if (log_) log_->line(LogChannel::gf1, "timer %d expired", index + 1);
  updateLines();
}

inline std::uint8_t Gf1::irqStatus() const {
  std::uint8_t status = 0;
  if (timers_[0].irq) status |= statusTimer1;
  if (timers_[1].irq) status |= statusTimer2;
  // Voice interrupts count only with the Reset register's interrupt enable.
  if (reset_ & resetIrqOn) {
    const std::uint32_t active = renderer_.activeMask();
    const Gf1PendingIrqs& pending = renderer_.pendingIrqs();
    if (pending.wave & active) status |= statusWavetable;
    if (pending.ramp & active) status |= statusRamp;
  }
  if (dmaTcPending_) status |= statusDmaTc;
  return status;
}

// The card holds its line high while a status bit is set; the controller
// sees the rising edge. The callbacks come last: the interrupt they start
// may program the card again.
inline void Gf1::updateIrqLine() {
  const int want = (mixControl_ & mixLatchesOn) && irqStatus() ? latchedIrq() : 0;
  if (want == irqDriven_) return;
  const int old = irqDriven_;
  irqDriven_ = want;
  if (!irqLine_) return;
  if (old) irqLine_(old, false);
  if (want) irqLine_(want, true);
}

// pending can raise one.
void Gf1::scheduleVoiceCheck() {
  if (voiceCheck_) {
    clock_.cancel(voiceCheck_);
    voiceCheck_ = 0;
  }
  if (!(waveIrqEnabled_ | rampIrqEnabled_)) return;
  const std::uint32_t active = renderer_.activeMask();
  const Gf1PendingIrqs& pending = renderer_.pendingIrqs();
  const std::uint32_t wave = waveIrqEnabled_ & ~pending.wave & active;
  const std::uint32_t ramp = rampIrqEnabled_ & ~pending.ramp & active;
  if (!(wave | ramp) || irqDriven_ || !(mixControl_ & mixLatchesOn) || !latchedIrq() ||
      (reset_ & (resetRun | resetIrqOn)) != (resetRun | resetIrqOn)) {
    return;
  }
  std::int64_t soonest = -1;
  for (std::uint32_t m = wave | ramp; m; m &= m - 1) {
    const int i = std::countr_zero(m);
    const Gf1Voice& v = renderer_.voice(i);
    for (const std::int64_t n : {(wave & gf1VoiceBit(i)) ? renderer_.framesToWaveIrq(v) : -1,
                                 (ramp & gf1VoiceBit(i)) ? renderer_.framesToRampIrq(v) : -1}) {
      if (n > 0 && (soonest < 0 || n < soonest)) soonest = n;
    }
  }
  if (soonest < 0) return;
  voiceCheck_ = clock_.schedule(renderer_.frameTime(renderer_.frameCount() + soonest), [this] {
    voiceCheck_ = 0;
    renderer_.renderTo(clock_.now());
    updateLines();
  });
}

// The interrupt line follows the card's state, and a voice interrupt to come
// is worked out again (only voices that can raise one need it).
void Gf1::updateLines() {
  updateIrqLine();
  if (voiceCheck_ || (waveIrqEnabled_ | rampIrqEnabled_)) scheduleVoiceCheck();
}

// What every port write ends with.
void Gf1::afterAccess() {
  updateDmaRequest();
  updateLines();
}

}  // namespace platform