#include "platform/gf1.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace platform {

namespace {

// Registers. Voice registers 00h..0Dh read back at their index | readBack.
constexpr std::uint8_t regVoiceControl = 0x00;
constexpr std::uint8_t regFrequencyControl = 0x01;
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

// Voice Control and Volume Control bits.
constexpr std::uint8_t bitStopped = 0x01;
constexpr std::uint8_t bitStop = 0x02;
constexpr std::uint8_t bit16Bit = 0x04;     // Voice Control
constexpr std::uint8_t bitRollover = 0x04;  // Volume Control: for the wave position
constexpr std::uint8_t bitLoop = 0x08;
constexpr std::uint8_t bitBidirectional = 0x10;
constexpr std::uint8_t bitIrqEnable = 0x20;
constexpr std::uint8_t bitDecreasing = 0x40;
constexpr std::uint8_t bitPending = 0x80;  // read; written 0, clears the request

// Location registers: the high word holds address bits 19-7, the low word
// bits 6-0 and the fraction (4 bits of it for Start and End).
constexpr std::uint16_t locationHighMask = 0x1FFF;
constexpr std::uint16_t boundaryLowMask = 0xFFE0;
constexpr std::uint8_t voiceSelectMask = 0x1F;
constexpr std::uint8_t panMask = 0x0F;
constexpr std::uint8_t rampStepMask = 0x3F;  // Ramp Rate bits 5-0; bits 7-6 the divider
constexpr std::uint8_t activeVoicesTopBits = 0xC0;
constexpr std::uint8_t activeVoicesMask = 0x1F;

// Mix Control bits.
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

constexpr std::uint32_t positionMask = (1u << 29) - 1;  // 20.9 fixed point
constexpr std::uint32_t addressMask = gf1MaxMemoryBytes - 1;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// Pan Position p attenuates the left side by panAttenuation[p] and the right by
// panAttenuation[15 - p] volume steps (256 a factor of two), -1 silences:
// round(128 * log2(15 / (15 - p))), a constant-power law.
constexpr std::array<int, 16> panAttenuation = {0,   13,  26,  41,  57,  75,  94,  116,
                                                141, 169, 203, 244, 297, 372, 500, -1};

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

constexpr std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
  return (a + b - 1) / b;
}

bool runs(std::uint8_t control) {
  return !(control & (bitStopped | bitStop));
}

std::uint32_t voiceBit(int index) {
  return 1u << index;
}

void setBit(std::uint32_t& mask, int index, bool on) {
  mask = on ? mask | voiceBit(index) : mask & ~voiceBit(index);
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

// What a voice sounds at a position: the sample there blended with the one
// physically after it, by the 9-bit fraction.
int blend(int s0, int s1, std::uint32_t position) {
  return s0 + (((s1 - s0) * static_cast<int>(position & 511)) >> 9);
}

// The ways to fetch the two samples: 8-bit data anywhere (the byte after the
// top of memory is byte 0), 8-bit data below the top (both bytes in one
// load), 16-bit data.
struct Narrow {
  static int at(const std::uint8_t* ram, std::uint32_t position) {
    const std::uint32_t a = position >> 9;
    return blend(static_cast<std::int8_t>(ram[a]) * 256,
                 static_cast<std::int8_t>(ram[(a + 1) & addressMask]) * 256, position);
  }
};
struct NarrowBelowTop {
  static int at(const std::uint8_t* ram, std::uint32_t position) {
    const std::size_t at = position >> 9;
    const int s0 = static_cast<std::int8_t>(ram[at]), s1 = static_cast<std::int8_t>(ram[at + 1]);
    // As blend() on the samples times 256: the fraction's product halved.
    return s0 * 256 + (((s1 - s0) * static_cast<int>(position & 511)) >> 1);
  }
};
struct Wide {
  static int at(const std::uint8_t* ram, std::uint32_t position) {
    const std::uint32_t a = position >> 9;
    return blend(sample16(ram, a), sample16(ram, (a + 1) & addressMask), position);
  }
};
template <bool wide>
using Fetch = std::conditional_t<wide, Wide, Narrow>;

// A frame's left and right sums. Every product of a sample and a gain is an
// integer below 2^40 and a frame sums at most 33 of them, so doubles hold
// the sums exactly, in any order, and two of them go in one operation.
typedef double Pair __attribute__((vector_size(16)));

Pair pairOf(std::int64_t left, std::int64_t right) {
  return Pair{static_cast<double>(left), static_cast<double>(right)};
}

Pair pairAt(const std::array<double, 2>& values) {
  Pair pair;
  std::memcpy(&pair, values.data(), sizeof pair);
  return pair;
}

void store(std::array<double, 2>& values, Pair pair) {
  std::memcpy(values.data(), &pair, sizeof pair);
}

bool silent(const std::array<double, 2>& gain) {
  return gain[0] == 0 && gain[1] == 0;
}

void addTo(double* frame, Pair value) {
  Pair sum;
  std::memcpy(&sum, frame, sizeof sum);
  sum += value;
  std::memcpy(frame, &sum, sizeof sum);
}

// A frame's sum to 16 bits: (sum + 2^23) >> 24, saturated. The sum is below
// 2^45, so (sum + 2^23) / 2^24 lies within 2^22 of 0 and its floor is the
// truncation of it moved up by 2^22, all exact in doubles.
constexpr int lift = 1 << 22;

std::int16_t saturate(double sum) {
  const int value = static_cast<int>(sum * 0x1p-24 + (0.5 + lift)) - lift;
  return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

typedef int Ints2 __attribute__((vector_size(8)));
typedef int Ints4 __attribute__((vector_size(16)));
typedef std::int16_t Shorts4 __attribute__((vector_size(8)));

// saturate() on a block's sums, four at a time.
void saturateAll(const double* sums, std::int16_t* out, std::size_t count) {
  const Pair scale = {0x1p-24, 0x1p-24}, offset = {0.5 + lift, 0.5 + lift};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Pair a, b;
    std::memcpy(&a, sums + i, sizeof a);
    std::memcpy(&b, sums + i + 2, sizeof b);
    const Ints2 low = __builtin_convertvector(a * scale + offset, Ints2);
    const Ints2 high = __builtin_convertvector(b * scale + offset, Ints2);
    Ints4 value = __builtin_shufflevector(low, high, 0, 1, 2, 3) - lift;
    value = value < -32768 ? -32768 : value;
    value = value > 32767 ? 32767 : value;
    const Shorts4 narrow = __builtin_convertvector(value, Shorts4);
    std::memcpy(out + i, &narrow, sizeof narrow);
  }
  for (; i < count; ++i) out[i] = saturate(sums[i]);
}

int dividerShift(std::uint8_t rampRate) {
  return 3 * (rampRate >> 6);
}

// A voice that moves through a whole block with its gains fixed and no
// boundary in reach.
struct Glide {
  std::uint32_t position, delta;
  Pair gain;
  std::uint32_t* home;  // where the position goes after the block
  // A forward loop: from its end back by its length (the overshoot kept).
  std::uint32_t end, length;
};

// Whether the positions of `frames` moves from `position` (none of them
// crossing a boundary) all lie below the last byte of memory.
bool belowTop(std::uint32_t position, std::uint32_t delta, std::size_t frames) {
  const std::uint32_t last = position + static_cast<std::uint32_t>(frames - 1) * delta;
  return (std::max(position, last) >> 9) < addressMask;
}

// Mixes `count` glides at once: their sum for a frame is made in registers
// and meets the block's sums once, added to them or, for the first glides
// of a block, to `base` in their place.
template <typename Data, bool looping, int count, bool first>
void mixGlides(const std::uint8_t* ram, const Glide* glides, double* mix, std::size_t frames,
               Pair base) {
  std::uint32_t position[count], delta[count], end[count], length[count];
  Pair gain[count];
  for (int k = 0; k < count; ++k) {
    position[k] = glides[k].position;
    delta[k] = glides[k].delta;
    gain[k] = glides[k].gain;
    end[k] = glides[k].end;
    length[k] = glides[k].length;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    Pair part[count];
#pragma GCC unroll 4
    for (int k = 0; k < count; ++k) {
      part[k] = static_cast<double>(Data::at(ram, position[k])) * gain[k];
      position[k] += delta[k];
      if constexpr (looping) position[k] -= position[k] >= end[k] ? length[k] : 0;
    }
    // Summed as a tree, so that the additions do not wait on each other.
    Pair sum = part[0];
    if constexpr (count == 4) {
      sum = (part[0] + part[1]) + (part[2] + part[3]);
    } else if constexpr (count == 3) {
      sum = (part[0] + part[1]) + part[2];
    } else if constexpr (count == 2) {
      sum = part[0] + part[1];
    }
    if constexpr (first) {
      sum += base;
      std::memcpy(mix + 2 * i, &sum, sizeof sum);
    } else {
      addTo(mix + 2 * i, sum);
    }
  }
  for (int k = 0; k < count; ++k) *glides[k].home = position[k];
}

template <typename Data, bool looping, int count>
void mixGlides(const std::uint8_t* ram, const Glide* glides, double* mix, std::size_t frames) {
  mixGlides<Data, looping, count, false>(ram, glides, mix, frames, Pair{0, 0});
}

// Glides go four at a time, and in threes and twos rather than leaving one
// alone: a group of one pays a pass over the block's sums for one voice.
std::size_t groupOf(std::size_t remaining) {
  return remaining == 5 || remaining == 3 ? 3 : std::min<std::size_t>(remaining, 4);
}

template <typename Data, bool looping, bool first>
void mixGroup(std::size_t size, const std::uint8_t* ram, const Glide* glides, double* mix,
              std::size_t frames, Pair base) {
  switch (size) {
    case 4:
      mixGlides<Data, looping, 4, first>(ram, glides, mix, frames, base);
      break;
    case 3:
      mixGlides<Data, looping, 3, first>(ram, glides, mix, frames, base);
      break;
    case 2:
      mixGlides<Data, looping, 2, first>(ram, glides, mix, frames, base);
      break;
    default:
      mixGlides<Data, looping, 1, first>(ram, glides, mix, frames, base);
      break;
  }
}

// All the glides of a block of one kind.
template <typename Data, bool looping>
void mixAllGlides(const std::uint8_t* ram, const Glide* glides, std::size_t n, double* mix,
                  std::size_t frames) {
  for (std::size_t k = 0; k < n;) {
    const std::size_t size = groupOf(n - k);
    mixGroup<Data, looping, false>(size, ram, glides + k, mix, frames, Pair{0, 0});
    k += size;
  }
}

// The first group of glides of a block writes the block's sums, starting
// from `base`; returns how many glides it took.
template <typename Data, bool looping>
std::size_t mixFirstGlides(const std::uint8_t* ram, const Glide* glides, std::size_t n, double* mix,
                           std::size_t frames, Pair base) {
  const std::size_t size = groupOf(n);
  mixGroup<Data, looping, true>(size, ram, glides, mix, frames, base);
  return size;
}

}  // namespace

Gf1::Gf1(Clock& clock, std::uint32_t memoryBytes)
    : clock_(clock),
      fittedBytes_(std::min(memoryBytes & ~0x3FFFFu, gf1MaxMemoryBytes)),
      dram_(gf1MaxMemoryBytes) {
  // Volume index v = 256 e + m plays at (256 + m) * 2^e / 2^24: a linear
  // mantissa on an exponent, the log curve of the chip.
  for (std::size_t v = 0; v < curve_.size(); ++v) {
    curve_[v] = static_cast<std::int32_t>((256 + (v & 0xFF)) << (v >> 8));
  }
  timers_[0].step = gf1Timer1StepUs * psPerMicrosecond;
  timers_[1].step = gf1Timer2StepUs * psPerMicrosecond;
  rateBaseTime_ = nextFrameTime_ = clock_.now();
  reset();
  // Frames leave for the sink once the clock has settled, in one piece for
  // all the events it passed on the way.
  clock_.addSyncListener([this](Time t, Clock::SyncPoint point) {
    renderTo(t);
    if (point == Clock::SyncPoint::settled && flushWhenSettled_) flushAudio();
  });
}

Gf1::~Gf1() {
  for (Timer& t : timers_) clock_.cancel(t.event);
  clock_.cancel(voiceCheck_);
}

void Gf1::reset() {
  renderTo(clock_.now());
  if (dramWritten_) std::memset(dram_.data(), 0, dram_.size());
  dramWritten_ = false;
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
  forgetAllStill();
  for (Voice& v : voices_) {
    v.control = bitStopped | bitStop;
    updateDelta(v);
    v.volumeControl = bitStopped | bitStop;
    v.pan = 7;
    updateGains(v);
  }
  wavePending_ = rampPending_ = 0;
  waveIrqEnabled_ = rampIrqEnabled_ = 0;
  activeVoicesRegister_ = activeVoicesTopBits | (gf1MinActiveVoices - 1);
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

// --- output ------------------------------------------------------------------

// A frame lasts N / 617400 s = N * 5e9 / 3087 ps (617400 and 10^12 share
// 200). Splitting by whole multiples of 3087 frames (and of 5e9 ps) keeps
// every product within 64 bits for runs of years, and the results exact.
constexpr std::int64_t frameRateDenominator = gf1VoiceSlotHz / 200;  // 3087
constexpr std::int64_t framePsPerVoice = psPerSecond / 200;          // 5e9

Time Gf1::frameTime(std::int64_t frame) const {
  const std::int64_t n = frame - rateBaseFrame_;
  const std::int64_t ps = activeVoices() * framePsPerVoice;
  return rateBaseTime_ + (n / frameRateDenominator) * ps +
         (n % frameRateDenominator) * ps / frameRateDenominator;
}

std::int64_t Gf1::firstFrameAtOrAfter(Time t) const {
  if (t <= rateBaseTime_) return rateBaseFrame_;
  // ceil(x * 3087 / (N * 5e9)), with x = q * 5e9 + r and q * 3087 = N * m + a.
  const Time x = t - rateBaseTime_;
  const std::int64_t voices = activeVoices();
  const std::int64_t whole = (x / framePsPerVoice) * frameRateDenominator;
  const std::int64_t rest =
      (whole % voices) * framePsPerVoice + (x % framePsPerVoice) * frameRateDenominator;
  const std::int64_t ps = voices * framePsPerVoice;
  return rateBaseFrame_ + whole / voices + (rest + ps - 1) / ps;
}

void Gf1::setActiveVoices(int voices) {
  voices = std::clamp(voices, gf1MinActiveVoices, gf1Voices);
  if (voices == activeVoices()) return;
  // The new rate starts with the next frame; frames so far leave at the old one.
  flushAudio();
  rateBaseTime_ = frameTime(frame_);
  rateBaseFrame_ = frame_;
  nextFrameTime_ = rateBaseTime_;
  activeVoices_.store(voices, std::memory_order_relaxed);
  activeMask_ = voices == gf1Voices ? ~0u : voiceBit(voices) - 1;
  forgetAllStill();
}

// A voice whose registers change no longer counts as a known still voice;
// DRAM writes and a change of the voice count forget them all.
void Gf1::forgetStill(int index) {
  idleKnown_ &= ~voiceBit(index);
  if (!(stillKnown_ & voiceBit(index))) return;
  stillKnown_ &= ~voiceBit(index);
  store(stillSum_, pairAt(stillSum_) - pairAt(voices_[static_cast<std::size_t>(index)].still));
}

void Gf1::forgetAllStill() {
  stillKnown_ = 0;
  idleKnown_ = 0;
  stillSum_ = {0, 0};
}

void Gf1::setAudioSink(AudioSink sink) {
  flushAudio();
  sink_ = std::move(sink);
}

void Gf1::flushAudio() {
  if (pendingFrames_ && sink_) sink_(pending_.data(), pendingFrames_, outputRateHz());
  pendingFrames_ = 0;
}

// Called on every port access: a time whose frame has begun already is
// answered by one comparison.
void Gf1::renderTo(Time t) {
  if (t <= nextFrameTime_) return;
  const std::int64_t target = firstFrameAtOrAfter(t);
  while (frame_ < target) {
    renderBlock(static_cast<std::size_t>(std::min<std::int64_t>(target - frame_, blockFrames)));
  }
  nextFrameTime_ = frameTime(frame_);
}

void Gf1::deliverTo(Time t) {
  renderTo(t);
  flushAudio();
}

void Gf1::renderBlock(std::size_t frames) {
  const bool running = reset_ & resetRun;
  const bool audible = running && (reset_ & resetDacOn) && !(mixControl_ & mixLineOutOff);
  const bool mix = sink_ && audible;
  std::int16_t* out = pending_.data() + 2 * pendingFrames_;
  if (mix) {
    // Still voices add a constant, kept from block to block; voices that
    // glide through the whole block (8-bit, 8-bit round a forward loop,
    // 16-bit) are mixed together; the others one by one.
    std::array<Glide, gf1Voices> glides;
    std::size_t plain = 0, wide = gf1Voices;
    std::array<Glide, gf1Voices> loops;
    std::size_t looping = 0;
    std::array<std::uint8_t, gf1Voices> others;
    std::size_t otherCount = 0;
    const std::uint8_t* ram = dram_.data();
    for (std::uint32_t m = activeMask_ & ~stillKnown_; m; m &= m - 1) {
      const int i = std::countr_zero(m);
      Voice& v = voices_[static_cast<std::size_t>(i)];
      const bool is16 = v.control & bit16Bit;
      const std::uint32_t delta = v.delta;
      const Pair gain = pairAt(v.gain);
      if (!runs(v.control) && !runs(v.volumeControl)) {
        const Pair value =
            static_cast<double>(is16 ? Wide::at(ram, v.position) : Narrow::at(ram, v.position)) *
            gain;
        store(v.still, value);
        store(stillSum_, pairAt(stillSum_) + value);
        stillKnown_ |= voiceBit(i);
      } else if (glidesThrough(v, frames) && (is16 || belowTop(v.position, delta, frames))) {
        glides[is16 ? --wide : plain++] = Glide{v.position, delta, gain, &v.position, 0, 0};
      } else if (loopsThrough(v)) {
        loops[looping++] = Glide{v.position, delta, gain, &v.position, v.end, v.end - v.start};
      } else {
        others[otherCount++] = static_cast<std::uint8_t>(i);
      }
    }
    const Pair base = pairAt(stillSum_);
    const std::size_t wideCount = gf1Voices - wide;
    if (plain == 0 && looping == 0 && wideCount == 0 && otherCount == 0) {
      // Nothing moves: the same frame throughout.
      const std::int16_t left = saturate(base[0]), right = saturate(base[1]);
      for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = left;
        out[2 * i + 1] = right;
      }
    } else {
      // The first glides write the block's sums; the others add to them.
      std::size_t firstPlain = 0, firstLooping = 0, firstWide = 0;
      if (plain > 0) {
        firstPlain = mixFirstGlides<NarrowBelowTop, false>(ram, glides.data(), plain, mix_.data(),
                                                           frames, base);
      } else if (looping > 0) {
        firstLooping = mixFirstGlides<NarrowBelowTop, true>(ram, loops.data(), looping, mix_.data(),
                                                            frames, base);
      } else if (wideCount > 0) {
        firstWide = mixFirstGlides<Wide, false>(ram, glides.data() + wide, wideCount, mix_.data(),
                                                frames, base);
      } else {
        for (std::size_t i = 0; i < frames; ++i) std::memcpy(&mix_[2 * i], &base, sizeof base);
      }
      for (std::size_t k = 0; k < otherCount; ++k) {
        if (voices_[others[k]].control & bit16Bit) {
          renderVoice<true, true>(others[k], frames);
        } else {
          renderVoice<true, false>(others[k], frames);
        }
      }
      mixAllGlides<NarrowBelowTop, false>(ram, glides.data() + firstPlain, plain - firstPlain,
                                          mix_.data(), frames);
      mixAllGlides<NarrowBelowTop, true>(ram, loops.data() + firstLooping, looping - firstLooping,
                                         mix_.data(), frames);
      mixAllGlides<Wide, false>(ram, glides.data() + wide + firstWide, wideCount - firstWide,
                                mix_.data(), frames);
      saturateAll(mix_.data(), out, 2 * frames);
    }
  } else {
    if (running) {
      for (std::uint32_t m = activeMask_ & ~idleKnown_; m; m &= m - 1) {
        const int i = std::countr_zero(m);
        const Voice& v = voices_[static_cast<std::size_t>(i)];
        if (!runs(v.control) && !runs(v.volumeControl)) {
          idleKnown_ |= voiceBit(i);
        } else {
          renderVoice<false, false>(i, frames);
        }
      }
    }
    if (sink_) std::fill_n(out, 2 * frames, std::int16_t{0});
  }
  frame_ += static_cast<std::int64_t>(frames);
  if (!sink_) return;
  pendingFrames_ += frames;
  if (pendingFrames_ >= flushFrames) flushAudio();
}

// One voice through a block of frames, each frame as the chip makes it:
// output the sample at the position (blended with the physically next one),
// then move, then step the ramp. Runs of frames in which the voice can
// neither cross a boundary nor reach a ramp limit go in one piece; the frame
// that may do either goes alone.
template <bool mix, bool wide>
void Gf1::renderVoice(int index, std::size_t frames) {
  Voice& v = voices_[static_cast<std::size_t>(index)];
  if constexpr (!mix) {
    // Unheard, a voice that moves at a fixed volume short of its boundary
    // only moves (a third of a card's work when another mixes its sound).
    if (runs(v.control) && !runs(v.volumeControl) && v.increment != 0 &&
        distanceToBoundary(v) > static_cast<std::int64_t>(frames) * v.increment) {
      v.position += static_cast<std::uint32_t>(frames) * v.delta;
      return;
    }
  }
  std::size_t done = 0;
  while (done < frames) {
    const bool moving = runs(v.control);
    const bool ramping = runs(v.volumeControl);
    if (!mix && !moving && !ramping) return;
    std::int64_t quiet = static_cast<std::int64_t>(frames - done);
    if (moving) quiet = std::min(quiet, framesBeforeCrossing(v));
    if (ramping) quiet = std::min(quiet, framesBeforeRampLimit(v, frame_ + done));
    if (quiet > 0) {
      renderQuiet<mix, wide>(v, done, static_cast<std::size_t>(quiet));
      done += static_cast<std::size_t>(quiet);
    }
    if (done < frames) renderExactFrame<mix, wide>(index, done++);
  }
}

// Frames in which nothing but the position and the volume change. A voice
// that neither moves nor ramps adds the same value to every one of them.
template <bool mix, bool wide>
void Gf1::renderQuiet(Voice& v, std::size_t first, std::size_t frames) {
  const bool moving = runs(v.control) && v.increment != 0;
  const bool ramping = runs(v.volumeControl);
  // The position moves without crossing a boundary, so it does not wrap.
  const std::uint32_t delta = v.delta;
  const std::uint8_t* ram = dram_.data();
  double* out = mix_.data() + 2 * first;
  if (!ramping) {
    if constexpr (mix) {
      const Pair gain = pairAt(v.gain);
      if (!moving) {
        const Pair value = static_cast<double>(Fetch<wide>::at(ram, v.position)) * gain;
        for (std::size_t i = 0; i < frames; ++i) addTo(out + 2 * i, value);
      } else if (!silent(v.gain)) {
        std::uint32_t position = v.position;
        const Glide glide{v.position, delta, gain, &position, 0, 0};
        if (!wide && belowTop(v.position, delta, frames)) {
          mixGlides<NarrowBelowTop, false, 1>(ram, &glide, out, frames);
        } else {
          mixGlides<Fetch<wide>, false, 1>(ram, &glide, out, frames);
        }
      }
    }
    if (moving) v.position += static_cast<std::uint32_t>(frames) * delta;
    return;
  }

  // The ramp steps on frames whose number is a multiple of its divider.
  const int shift = dividerShift(v.rampRate);
  const std::int64_t dividerMask = (std::int64_t{1} << shift) - 1;
  const int step = (v.volumeControl & bitDecreasing) ? -(v.rampRate & rampStepMask)
                                                     : (v.rampRate & rampStepMask);
  const std::int64_t firstFrame = frame_ + static_cast<std::int64_t>(first);
  if constexpr (mix) {
    const int attLeft = panAttenuation[v.pan], attRight = panAttenuation[15 - v.pan];
    std::uint32_t position = v.position;
    const std::uint32_t advance = moving ? delta : 0;
    Pair gain = pairAt(v.gain);
    for (std::size_t i = 0; i < frames; ++i) {
      addTo(out + 2 * i, static_cast<double>(Fetch<wide>::at(ram, position)) * gain);
      position += advance;
      if (((firstFrame + static_cast<std::int64_t>(i)) & dividerMask) == 0) {
        v.volume += step;
        gain =
            pairOf(attenuated(curve_, v.volume, attLeft), attenuated(curve_, v.volume, attRight));
      }
    }
    v.position = position;
  } else if (moving) {
    v.position += static_cast<std::uint32_t>(frames) * delta;
  }
  const std::int64_t last = firstFrame + static_cast<std::int64_t>(frames) - 1;
  const std::int64_t steps = (last >> shift) - ((firstFrame - 1) >> shift);
  if constexpr (!mix) v.volume += static_cast<int>(steps) * step;
  if (steps > 0) updateGains(v);
}

// One frame with every rule of the chip: output, move and cross, ramp and
// reach.
template <bool mix, bool wide>
void Gf1::renderExactFrame(int index, std::size_t frame) {
  Voice& v = voices_[static_cast<std::size_t>(index)];
  if constexpr (mix) {
    addTo(mix_.data() + 2 * frame,
          static_cast<double>(Fetch<wide>::at(dram_.data(), v.position)) * pairAt(v.gain));
  }
  if (runs(v.control)) move(index);
  const std::int64_t dividerMask = (std::int64_t{1} << dividerShift(v.rampRate)) - 1;
  if (runs(v.volumeControl) && ((frame_ + static_cast<std::int64_t>(frame)) & dividerMask) == 0) {
    stepRamp(index);
  }
}

void Gf1::updateDelta(Voice& v) {
  v.delta = (v.control & bitDecreasing) ? 0u - v.increment : v.increment;
}

void Gf1::move(int index) {
  Voice& v = voices_[static_cast<std::size_t>(index)];
  const bool down = v.control & bitDecreasing;
  bool crossed;
  std::uint32_t over;
  if (!down) {
    v.position = (v.position + v.increment) & positionMask;
    crossed = v.position >= v.end;
    over = v.position - v.end;
  } else {
    v.position = (v.position - v.increment) & positionMask;
    crossed = v.position <= v.start;
    over = v.start - v.position;
  }
  if (!crossed) return;
  if (v.control & bitIrqEnable) wavePending_ |= voiceBit(index);
  if (v.control & bitLoop) {
    if (v.control & bitBidirectional) {
      v.control ^= bitDecreasing;
      updateDelta(v);
      v.position = (v.control & bitDecreasing) ? v.end - over : v.start + over;
    } else {
      v.position = down ? v.end - over : v.start + over;
    }
    v.position &= positionMask;
  } else if (!(v.volumeControl & bitRollover)) {
    v.control |= bitStopped;
    v.position = down ? v.start : v.end;
  }
}

void Gf1::stepRamp(int index) {
  Voice& v = voices_[static_cast<std::size_t>(index)];
  const int step = v.rampRate & rampStepMask;
  const int low = v.rampStart << 4, high = v.rampEnd << 4;
  const bool down = v.volumeControl & bitDecreasing;
  bool reached;
  int over;
  if (!down) {
    v.volume += step;
    reached = v.volume >= high;
    over = v.volume - high;
  } else {
    v.volume -= step;
    reached = v.volume <= low;
    over = low - v.volume;
  }
  if (reached) {
    if (v.volumeControl & bitIrqEnable) rampPending_ |= voiceBit(index);
    if (v.volumeControl & bitLoop) {
      if (v.volumeControl & bitBidirectional) {
        v.volumeControl ^= bitDecreasing;
        v.volume = (v.volumeControl & bitDecreasing) ? high - over : low + over;
      } else {
        v.volume = down ? high - over : low + over;
      }
    } else {
      v.volumeControl |= bitStopped;
      v.volume = down ? low : high;
    }
  }
  v.volume = std::clamp(v.volume, 0, 4095);
  updateGains(v);
}

// Moving, at a fixed volume and with sound, and the boundary farther than
// the block's moves reach.
inline bool Gf1::glidesThrough(const Voice& v, std::size_t frames) const {
  if (!runs(v.control) || runs(v.volumeControl) || v.increment == 0) return false;
  if (silent(v.gain)) return false;
  return distanceToBoundary(v) > static_cast<std::int64_t>(frames) * v.increment;
}

// How far the position lies short of the boundary it moves towards.
inline std::int64_t Gf1::distanceToBoundary(const Voice& v) {
  return (v.control & bitDecreasing) ? std::int64_t{v.position} - v.start
                                     : std::int64_t{v.end} - v.position;
}

// An 8-bit voice going round a forward loop at a fixed volume, without an
// interrupt: every crossing goes back by the loop's length, the overshoot
// kept, as move() does. Short of its end, the position stays below end +
// increment, so it never wraps round the address space nor fetches past the
// top of memory.
inline bool Gf1::loopsThrough(const Voice& v) const {
  constexpr std::uint8_t kind =
      bitLoop | bitBidirectional | bitDecreasing | bitIrqEnable | bit16Bit;
  if (!runs(v.control) || runs(v.volumeControl) || v.increment == 0) return false;
  if ((v.control & kind) != bitLoop || silent(v.gain)) return false;
  return v.start < v.end && v.position < v.end && v.end + 2 * v.increment <= positionMask &&
         ((v.end + v.increment) >> 9) < addressMask;
}

// How many of the next moves certainly end short of the boundary. They also
// keep the position from wrapping round the address space, which only a move
// onto or past a boundary can do.
std::int64_t Gf1::framesBeforeCrossing(const Voice& v) const {
  const std::int64_t distance = distanceToBoundary(v);
  if (distance <= 0) return 0;
  if (v.increment == 0) return never;
  // Both below 2^30: a 32-bit division.
  return (static_cast<std::uint32_t>(distance) + v.increment - 1) / v.increment - 1;
}

// How many frames, from `frame` on, pass before the ramp step that may reach
// its limit.
std::int64_t Gf1::framesBeforeRampLimit(const Voice& v, std::int64_t frame) const {
  const int step = v.rampRate & rampStepMask;
  const int distance = (v.volumeControl & bitDecreasing) ? v.volume - (v.rampStart << 4)
                                                         : (v.rampEnd << 4) - v.volume;
  std::int64_t steps = 1;
  if (distance > 0) {
    if (step == 0) return never;
    steps = ceilDiv(distance, step);
  }
  const int shift = dividerShift(v.rampRate);
  const std::int64_t firstStep = ((frame + (std::int64_t{1} << shift) - 1) >> shift) << shift;
  return firstStep + ((steps - 1) << shift) - frame;
}

void Gf1::updateGains(Voice& v) const {
  v.gain = {
      static_cast<double>(attenuated(curve_, v.volume, panAttenuation[v.pan & panMask])),
      static_cast<double>(attenuated(curve_, v.volume, panAttenuation[15 - (v.pan & panMask)]))};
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
  renderTo(clock_.now());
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
      value = dramAddress_ < fittedBytes_ ? dram_[dramAddress_] : 0;
      break;
    default:  // Mix Control and the timer data port are write-only: the bus floats
      break;
  }
  updateLines();
  return value;
}

std::uint16_t Gf1::in16(std::uint16_t port) {
  if (port - base_ != gf1PortDataLow) return PortDevice::in16(port);
  renderTo(clock_.now());
  const std::uint16_t r = readRegister(registerSelect_);
  updateLines();
  // An 8-bit register answers on the high byte, where Data High sits.
  return is16BitRegister(registerSelect_) ? r : static_cast<std::uint16_t>(r << 8);
}

void Gf1::out8(std::uint16_t port, std::uint8_t value) {
  renderTo(clock_.now());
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
      if (dramAddress_ < fittedBytes_) dram_[dramAddress_] = value;
      dramWritten_ = true;
      forgetAllStill();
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
  renderTo(clock_.now());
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
  return !(waveIrqEnabled_ | rampIrqEnabled_ | wavePending_ | rampPending_) && !voiceCheck_;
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
      setActiveVoices((byte & activeVoicesMask) + 1);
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
  forgetStill(index);
  Voice& v = voices_[static_cast<std::size_t>(index)];
  const auto byte = static_cast<std::uint8_t>(value);
  const auto setPending = [byte, index](std::uint32_t& pending) {
    // Bit 7 written 0 clears the voice's request; with the enable bit, 1 forces one.
    if (!(byte & bitPending)) {
      pending &= ~voiceBit(index);
    } else if (byte & bitIrqEnable) {
      pending |= voiceBit(index);
    }
  };
  switch (reg) {
    case regVoiceControl:
      v.control = byte & ~bitPending;
      updateDelta(v);
      setPending(wavePending_);
      setBit(waveIrqEnabled_, index, byte & bitIrqEnable);
      break;
    case regFrequencyControl:
      v.frequency = value;
      v.increment = value >> 1;
      updateDelta(v);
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
      updateGains(v);
      break;
    case regCurrentHigh:
      v.position = (v.position & 0xFFFF) | ((value & std::uint32_t{locationHighMask}) << 16);
      break;
    case regCurrentLow:
      v.position = (v.position & ~0xFFFFu) | value;
      break;
    case regPanPosition:
      v.pan = byte & panMask;
      updateGains(v);
      break;
    case regVolumeControl:
      v.volumeControl = byte & ~bitPending;
      setPending(rampPending_);
      setBit(rampIrqEnabled_, index, byte & bitIrqEnable);
      break;
    default:
      break;
  }
}

std::uint16_t Gf1::readVoiceRegister(int index, std::uint8_t reg) const {
  const Voice& v = voices_[static_cast<std::size_t>(index)];
  const auto pending = [index](std::uint32_t mask) {
    return (mask & voiceBit(index)) ? bitPending : 0;
  };
  switch (reg) {
    case regVoiceControl:
      return static_cast<std::uint16_t>(v.control | pending(wavePending_));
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
      return static_cast<std::uint16_t>(v.volumeControl | pending(rampPending_));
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
    return;
  }
  reset_ = (reset_ & resetRun) ? (value & resetBits) : resetRun;
}

// The lowest pending voice, and its request cleared; both type bits set when
// none is left.
std::uint8_t Gf1::irqSource() {
  const std::uint32_t pending = (wavePending_ | rampPending_) & activeMask_;
  if (!pending) return sourceAlways | sourceNoRamp | sourceNoWave;
  const int i = std::countr_zero(pending);
  const auto value = static_cast<std::uint8_t>(i | sourceAlways |
                                               ((rampPending_ & voiceBit(i)) ? 0 : sourceNoRamp) |
                                               ((wavePending_ & voiceBit(i)) ? 0 : sourceNoWave));
  wavePending_ &= ~voiceBit(i);
  rampPending_ &= ~voiceBit(i);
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
  dramWritten_ = true;
  forgetAllStill();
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
  renderTo(clock_.now());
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
    const std::uint32_t active = activeMask_;
    if (wavePending_ & active) status |= statusWavetable;
    if (rampPending_ & active) status |= statusRamp;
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

std::int64_t Gf1::framesToWaveIrq(const Voice& v) const {
  if (!runs(v.control) || v.increment == 0) return -1;
  if (!(v.control & bitDecreasing)) {
    return v.position >= v.end ? 1 : ceilDiv(v.end - v.position, v.increment);
  }
  return v.position <= v.start ? 1 : ceilDiv(v.position - v.start, v.increment);
}

std::int64_t Gf1::framesToRampIrq(const Voice& v) const {
  if (!runs(v.volumeControl)) return -1;
  const std::int64_t before = framesBeforeRampLimit(v, frame_);
  return before == never ? -1 : before + 1;
}

// A voice interrupt must reach the line at the frame that raises it, not at
// the next time something renders: the frame is worked out ahead and the
// clock stops there. Only voices with an interrupt enabled and not yet
// pending can raise one.
void Gf1::scheduleVoiceCheck() {
  if (voiceCheck_) {
    clock_.cancel(voiceCheck_);
    voiceCheck_ = 0;
  }
  if (!(waveIrqEnabled_ | rampIrqEnabled_)) return;
  const std::uint32_t active = activeMask_;
  const std::uint32_t wave = waveIrqEnabled_ & ~wavePending_ & active;
  const std::uint32_t ramp = rampIrqEnabled_ & ~rampPending_ & active;
  if (!(wave | ramp) || irqDriven_ || !(mixControl_ & mixLatchesOn) || !latchedIrq() ||
      (reset_ & (resetRun | resetIrqOn)) != (resetRun | resetIrqOn)) {
    return;
  }
  std::int64_t soonest = -1;
  for (std::uint32_t m = wave | ramp; m; m &= m - 1) {
    const int i = std::countr_zero(m);
    const Voice& v = voices_[static_cast<std::size_t>(i)];
    for (const std::int64_t n : {(wave & voiceBit(i)) ? framesToWaveIrq(v) : -1,
                                 (ramp & voiceBit(i)) ? framesToRampIrq(v) : -1}) {
      if (n > 0 && (soonest < 0 || n < soonest)) soonest = n;
    }
  }
  if (soonest < 0) return;
  voiceCheck_ = clock_.schedule(frameTime(frame_ + soonest), [this] {
    voiceCheck_ = 0;
    renderTo(clock_.now());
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
