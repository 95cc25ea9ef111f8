// Gravis UltraSound: the GF1 synthesiser, its board's IRQ/DMA latches, DRAM.
//
// Ports relative to the base B (2X0 = B, 3X0 = B + 100h):
//   B+0    W   Mix Control: b0 line in off, b1 line out off (mutes the card),
//              b3 latches on, b6 the next B+Bh write is the IRQ (1) or DMA (0) latch
//   B+6    R   IRQ Status: b2 timer 1, b3 timer 2, b5 wavetable, b6 volume ramp,
//              b7 DMA terminal count
//   B+8    RW  Timer Control: write the index (4); read b6/b5 timer 1/2 expired
//   B+9    W   Timer Data: b0/b1 run timer 1/2, b6/b5 mask their flags, b7 clear flags
//   B+Bh   W   IRQ or DMA latch, taken only as the next write after B+0
//   B+Fh   W   Register Control: B+Bh reaches the latches only while it is 0
//   B+102h RW  Voice Select          B+103h RW  Register Select
//   B+104h RW  Data Low: a word is a whole 16-bit register; a byte waits for Data High
//   B+105h RW  Data High: 8-bit registers, or the high byte that completes a pair
//   B+107h RW  the DRAM byte at the address in registers 43h/44h
//
// Registers (voice registers read back at index | 80h):
//   00 Voice Control      01 Frequency Control     02/03 Start       04/05 End
//   06 Volume Ramp Rate   07/08 Volume Ramp Start/End                09 Current Volume
//   0A/0B Current Location  0C Pan Position  0D Volume Control  0E Active Voices
//   8F IRQ Source (read)  41 DMA Control   42 DMA Start Address  43/44 DRAM I/O Address
//   45 Timer Control  46/47 Timer 1/2 Count  48 Sampling Frequency  49 Sampling Control
//   4B Joystick Trim  4C Reset
//
// With N active voices (14..32) the chip makes one stereo frame every N voice
// slots of 32 clocks at 19.7568 MHz: 617400 / N frames a second, each frame
// on its exact place on the machine's clock. Positions are 20.9 fixed point.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/device_log.h"
#include "platform/port_bus.h"
#include "platform/zeroed_bytes.h"

namespace platform {

constexpr std::int64_t gf1VoiceSlotHz = 617'400;
constexpr int gf1Voices = 32;
constexpr int gf1MinActiveVoices = 14;
constexpr Time gf1Timer1StepUs = 80;
constexpr Time gf1Timer2StepUs = 320;
// The card asks for DMA data at this rate, divided by 1..4 (register 41h bits 3-4).
constexpr std::int64_t gf1DmaRateHz = 650'000;
constexpr std::uint32_t gf1MaxMemoryBytes = 1u << 20;

// The card's ports, as offsets from its base port (DRAM the last).
constexpr int gf1PortMixControl = 0x000;
constexpr int gf1PortIrqStatus = 0x006;
constexpr int gf1PortTimerControl = 0x008;
constexpr int gf1PortTimerData = 0x009;
constexpr int gf1PortIrqDmaLatch = 0x00B;
constexpr int gf1PortRegisterControl = 0x00F;
constexpr int gf1PortVoiceSelect = 0x102;
constexpr int gf1PortRegisterSelect = 0x103;
constexpr int gf1PortDataLow = 0x104;
constexpr int gf1PortDataHigh = 0x105;
constexpr int gf1PortDram = 0x107;

constexpr double gf1OutputRateHz(int activeVoices) {
  return static_cast<double>(gf1VoiceSlotHz) / activeVoices;
}

class Gf1 : public PortDevice {
 public:
  // Called on the thread that made the card render, with the bus lock held.
  using AudioSink =
      std::function<void(const std::int16_t* interleaved, std::size_t frames, double rateHz)>;
  using IrqLine = std::function<void(int irq, bool level)>;
  using DmaRequest = std::function<void(int channel, bool active, Time unitPeriod)>;
  using DmaDue = std::function<Time(int channel)>;

  // The card registers itself with the clock, so it must live as long as it.
  explicit Gf1(Clock& clock, std::uint32_t memoryBytes = gf1MaxMemoryBytes);
  ~Gf1() override;
  Gf1(const Gf1&) = delete;
  Gf1& operator=(const Gf1&) = delete;

  // Power-on: DRAM cleared, the chip held in reset, line out muted.
  void reset();
  void attach(PortBus& bus, std::uint16_t basePort);
  std::uint16_t basePort() const { return base_; }

  // The board's ISA lines, bound by the machine. irq is the ISA number the
  // latch selects (2, 3, 5, 7, 11, 12, 15), channel the DMA channel (1, 3, 5, 6, 7).
  void setIrqLine(IrqLine line) { irqLine_ = std::move(line); }
  void setDmaRequest(DmaRequest request) { dmaRequest_ = std::move(request); }
  // When the DMA controller will finish the transfer on a channel (for polls
  // of register 41h), or -1.
  void setDmaDue(DmaDue due) { dmaDue_ = std::move(due); }
  // Where register writes, latch settings, the handler's status reads, timer
  // expiries and terminal counts are told, if anywhere.
  void setLog(DeviceLog* log) { log_ = log; }
  // The DMA controller's side of a transfer: a run of units as they lie in
  // the host's memory, bytes, or little-endian words on channels 5..7.
  void dmaFromHost(const std::uint8_t* data, std::size_t units, bool word);
  void dmaToHost(std::uint8_t* data, std::size_t units, bool word);
  void dmaTerminalCount();

  // Frames go to the sink as the clock passes them (at the latest when the
  // clock has settled at the end of an advance). Set it with the bus lock held.
  void setAudioSink(AudioSink sink);
  double outputRateHz() const { return gf1OutputRateHz(activeVoices()); }
  int activeVoices() const { return activeVoices_.load(std::memory_order_relaxed); }
  // Renders every frame that begins before t (the clock's listener calls it).
  void renderTo(Time t);
  // Off, the frames wait at the clock's settled moments too, until
  // deliverTo() or a change of rate or sink hands them over: a card that
  // replays another's accesses hands its frames over where that one did.
  void setFlushWhenSettled(bool on) { flushWhenSettled_ = on; }
  // Renders up to t and hands every frame made so far to the sink.
  void deliverTo(Time t);
  // Frames made since power-on, and when frame n begins (for frames after the
  // last change of the voice count): the clock passes it at frameTime(n).
  std::int64_t frameCount() const { return frame_; }
  Time frameTime(std::int64_t frame) const;

  std::span<const std::uint8_t> memory() const { return dram_.view(); }

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t in16(std::uint16_t port) override;
  void out16(std::uint16_t port, std::uint16_t value) override;
  Time readyTime(std::uint16_t port, Time now) override;

 private:
  struct Voice {
    std::uint8_t control = 3;  // Voice Control bits 0-6
    std::uint16_t frequency = 0;
    std::uint32_t increment = 0;  // Frequency Control >> 1, in 1/512 sample
    std::uint32_t delta = 0;      // a frame's move: the increment, negated (mod 2^32) going down
    std::uint32_t start = 0, end = 0, position = 0;
    std::uint8_t rampRate = 0, rampStart = 0, rampEnd = 0;
    std::uint8_t volumeControl = 3;  // Volume Control bits 0-6
    int volume = 0;                  // 12-bit volume index
    std::uint8_t pan = 7;
    alignas(16) std::array<double, 2> gain{};   // left, right, in 2^-24
    alignas(16) std::array<double, 2> still{};  // what it adds to a frame while still
  };
  struct Timer {
    std::uint8_t count = 0;
    bool running = false, masked = false;
    bool expired = false;  // B+8 flag
    bool irq = false;      // B+6 bit
    Time step = 0;
    Clock::EventId event = 0;
  };
  static constexpr std::size_t blockFrames = 256;
  // Frames go to the sink once this many have gathered (and at every sync).
  static constexpr std::size_t flushFrames = 8 * blockFrames;

  void chipReset();
  std::int64_t firstFrameAtOrAfter(Time t) const;
  void renderBlock(std::size_t frames);
  template <bool mix, bool wide>
  void renderVoice(int index, std::size_t frames);
  template <bool mix, bool wide>
  void renderQuiet(Voice& v, std::size_t first, std::size_t frames);
  template <bool mix, bool wide>
  void renderExactFrame(int index, std::size_t frame);
  void move(int index);
  static void updateDelta(Voice& v);
  void stepRamp(int index);
  bool glidesThrough(const Voice& v, std::size_t frames) const;
  static std::int64_t distanceToBoundary(const Voice& v);
  bool loopsThrough(const Voice& v) const;
  std::int64_t framesBeforeCrossing(const Voice& v) const;
  std::int64_t framesBeforeRampLimit(const Voice& v, std::int64_t frame) const;
  void forgetStill(int index);
  void forgetAllStill();
  void flushAudio();
  void setActiveVoices(int voices);
  void updateGains(Voice& v) const;

  bool is16BitRegister(std::uint8_t reg) const;
  void writeRegister(std::uint8_t reg, std::uint16_t value);
  std::uint16_t readRegister(std::uint8_t reg);
  void writeVoiceRegister(int index, std::uint8_t reg, std::uint16_t value);
  std::uint16_t readVoiceRegister(int index, std::uint8_t reg) const;
  void writeReset(std::uint8_t value);
  std::uint8_t irqSource();
  void writeDmaControl(std::uint8_t value);
  void logRegister(std::uint8_t reg, std::uint16_t value, const char* access);

  void timerCommand(std::uint8_t value);
  void startTimer(int index);
  void timerExpired(int index);

  void afterAccess();
  bool voiceInterruptsQuiet() const;
  void updateLines();
  std::uint8_t irqStatus() const;
  int latchedIrq() const;
  int latchedDma() const;
  void updateIrqLine();
  void updateDmaRequest();
  void scheduleVoiceCheck();
  std::int64_t framesToWaveIrq(const Voice& v) const;
  std::int64_t framesToRampIrq(const Voice& v) const;
  std::uint32_t dmaAddress(std::uint32_t byte) const;

  Clock& clock_;
  std::uint16_t base_ = 0x220;
  std::uint32_t fittedBytes_;
  ZeroedBytes dram_;
  bool dramWritten_ = false;  // since the last clear; a reset of untouched DRAM is free
  std::array<std::int32_t, 4096> curve_{};

  // Board.
  std::uint8_t mixControl_ = 0;
  bool latchArmed_ = false;
  std::uint8_t irqLatch_ = 0, dmaLatch_ = 0, registerControl_ = 0;
  int irqDriven_ = 0;     // the ISA line held high now, 0 = none
  int dmaRequested_ = 0;  // the DMA channel asked now, 0 = none

  // Chip.
  std::array<Voice, gf1Voices> voices_;
  // One bit a voice: its wavetable or ramp interrupt pending, or enabled.
  std::uint32_t wavePending_ = 0, rampPending_ = 0;
  std::uint32_t waveIrqEnabled_ = 0, rampIrqEnabled_ = 0;
  std::uint8_t voiceSelect_ = 0, registerSelect_ = 0, dataLow_ = 0;
  std::uint8_t reset_ = 0;
  std::uint8_t activeVoicesRegister_ = 0xCD;
  std::atomic<int> activeVoices_{gf1MinActiveVoices};
  std::uint32_t activeMask_ = (1u << gf1MinActiveVoices) - 1;  // the voices that sound
  std::uint32_t dramAddress_ = 0;
  std::uint8_t dmaControl_ = 0;
  std::uint16_t dmaStart_ = 0;
  bool dmaActive_ = false, dmaTcPending_ = false;
  std::uint32_t dmaBytes_ = 0;
  std::uint8_t timerControl_ = 0, timerIndex_ = 0;
  std::uint8_t samplingFrequency_ = 0, samplingControl_ = 0, joystickTrim_ = 0;
  std::array<Timer, 2> timers_;
  Clock::EventId voiceCheck_ = 0;

  // Output: frame_ is the next frame to make, beginning at nextFrameTime_;
  // frames count from rateBaseFrame_ at rateBaseTime_ with the voice count
  // that holds since then.
  std::int64_t frame_ = 0, rateBaseFrame_ = 0;
  Time rateBaseTime_ = 0, nextFrameTime_ = 0;
  // The block being mixed, left and right of each frame.
  alignas(16) std::array<double, 2 * blockFrames> mix_{};
  // The still voices (neither moving nor ramping) whose sound is known, one
  // bit a voice, and the sum of what they add to every frame: exact, so a
  // voice is taken out again by subtracting it when its registers change.
  std::uint32_t stillKnown_ = 0;
  // Unheard, the voices known to neither move nor ramp: nothing to step.
  std::uint32_t idleKnown_ = 0;
  alignas(16) std::array<double, 2> stillSum_{};
  std::array<std::int16_t, 2 * (flushFrames + blockFrames)> pending_{};
  std::size_t pendingFrames_ = 0;
  bool flushWhenSettled_ = true;
  AudioSink sink_;

  IrqLine irqLine_;
  DmaRequest dmaRequest_;
  DmaDue dmaDue_;
  DeviceLog* log_ = nullptr;
};

}  // namespace platform
