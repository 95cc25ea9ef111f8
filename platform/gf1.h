// Gravis UltraSound: the board around the GF1 synthesiser (gf1_renderer.h): its ports
// and registers, the two timers, DMA into DRAM, and the IRQ and DMA lines.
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
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/clock.h"
#include "platform/device_log.h"
#include "platform/gf1_renderer.h"
#include "platform/port_bus.h"

namespace platform {

constexpr Time gf1Timer1StepUs = 80;
constexpr Time gf1Timer2StepUs = 320;
// The card asks for DMA data at this rate, divided by 1..4 (register 41h bits 3-4).
constexpr std::int64_t gf1DmaRateHz = 650'000;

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
// The voice register that sets a voice's pitch (the tools watch it).
constexpr std::uint8_t gf1RegFrequencyControl = 0x01;

class Gf1 : public PortDevice {
 public:
  using AudioSink = Gf1Renderer::AudioSink;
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
  void setAudioSink(AudioSink sink) { renderer_.setAudioSink(std::move(sink)); }
  // What the sink hears: the line output or the chip's sum, and a gain.
  void setSound(Gf1Sound sound) { renderer_.setSound(sound); }
  Gf1Sound sound() const { return renderer_.sound(); }
  double outputRateHz() const { return renderer_.outputRateHz(); }
  int activeVoices() const { return renderer_.activeVoices(); }
  // Renders every frame that begins before t (the clock's listener calls it).
  void renderTo(Time t) { renderer_.renderTo(t); }
  // Off, the frames wait at the clock's settled moments too, until
  // deliverTo() or a change of rate or sink hands them over: a card that
  // replays another's accesses hands its frames over where that one did.
  void setFlushWhenSettled(bool on) { flushWhenSettled_ = on; }
  // Renders up to t and hands every frame made so far to the sink.
  void deliverTo(Time t) { renderer_.deliverTo(t); }
  // Frames made since power-on, and when frame n begins (for frames after the
  // last change of the voice count): the clock passes it at frameTime(n).
  std::int64_t frameCount() const { return renderer_.frameCount(); }
  Time frameTime(std::int64_t frame) const { return renderer_.frameTime(frame); }

  std::span<const std::uint8_t> memory() const { return renderer_.memory(); }

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t in16(std::uint16_t port) override;
  void out16(std::uint16_t port, std::uint16_t value) override;
  Time readyTime(std::uint16_t port, Time now) override;

 private:
  struct Timer {
    std::uint8_t count = 0;
    bool running = false, masked = false;
    bool expired = false;  // B+8 flag
    bool irq = false;      // B+6 bit
    Time step = 0;
    Clock::EventId event = 0;
  };
  void chipReset();
  void updateOutput();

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
  std::uint32_t dmaAddress(std::uint32_t byte) const;

  Clock& clock_;
  std::uint16_t base_ = 0x220;

  // Board.
  std::uint8_t mixControl_ = 0;
  bool latchArmed_ = false;
  std::uint8_t irqLatch_ = 0, dmaLatch_ = 0, registerControl_ = 0;
  int irqDriven_ = 0;     // the ISA line held high now, 0 = none
  int dmaRequested_ = 0;  // the DMA channel asked now, 0 = none

  // Chip.
  Gf1Renderer renderer_;
  // One bit a voice: its wavetable or ramp interrupt enabled.
  std::uint32_t waveIrqEnabled_ = 0, rampIrqEnabled_ = 0;
  std::uint8_t voiceSelect_ = 0, registerSelect_ = 0, dataLow_ = 0;
  std::uint8_t reset_ = 0;
  std::uint8_t activeVoicesRegister_ = 0;
  std::uint32_t dramAddress_ = 0;
  std::uint8_t dmaControl_ = 0;
  std::uint16_t dmaStart_ = 0;
  bool dmaActive_ = false, dmaTcPending_ = false;
  std::uint32_t dmaBytes_ = 0;
  std::uint8_t timerControl_ = 0, timerIndex_ = 0;
  std::uint8_t samplingFrequency_ = 0, samplingControl_ = 0, joystickTrim_ = 0;
  std::array<Timer, 2> timers_;
  Clock::EventId voiceCheck_ = 0;

  bool flushWhenSettled_ = true;

  IrqLine irqLine_;
  DmaRequest dmaRequest_;
  DmaDue dmaDue_;
  DeviceLog* log_ = nullptr;
};

}  // namespace platform
