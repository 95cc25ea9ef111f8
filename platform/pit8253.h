// 8253/8254 programmable interval timer, 1193182 Hz input on all three counters.
//
//   40h..42h  RW  counter 0..2: count (by the access mode: low byte, high byte,
//                 or low then high), reads the latched or running count
//   43h       W   control word: bits 7-6 counter (11 = 8254 read-back),
//                 bits 5-4 access (00 = latch the count), bits 3-1 mode, bit 0 BCD
//
// Counter 0's output is IRQ 0. Modes: 0 interrupt on terminal count, 1 and 5
// wait for a gate edge (the gates are tied high, so they never trigger),
// 2 rate generator, 3 square wave, 4 software strobe. A count of 0 means 65536.
// Counting starts on the input clock edge after the count is written; a new
// count for a running mode 2 or 3 counter is taken at the end of its period.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/device_log.h"
#include "platform/port_bus.h"

namespace platform {

constexpr std::int64_t pitInputHz = 1'193'182;

// The time of input clock edge n.
constexpr Time pitTickTime(std::int64_t n) {
  return periodTime(n, pitInputHz);
}

class Pit8253 : public PortDevice {
 public:
  explicit Pit8253(Clock& clock);
  ~Pit8253() override;
  Pit8253(const Pit8253&) = delete;
  Pit8253& operator=(const Pit8253&) = delete;

  void reset();
  void attach(PortBus& bus);

  // Counter 0's output line, bound by the machine to IRQ 0.
  void setOutput0(std::function<void(bool)> line) { output0_ = std::move(line); }
  // Where control words and counts written are told, if anywhere.
  void setLog(DeviceLog* log) { log_ = log; }
  bool output(int counter) const { return counters_[counter].out; }

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;

 private:
  struct Counter {
    int mode = 0;
    int access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool bcd = false;
    bool out = false;
    bool counting = false;          // the count moves (reads see it)
    bool strobed = false;           // mode 4 has given its one pulse
    std::uint32_t count = 0x10000;  // the period now running
    std::uint32_t pending = 0;      // a count written while running, 0 if none
    std::int64_t loadTick = 0;      // the input edge the running period began at
    std::uint16_t written = 0;      // the count register as written so far
    bool writeHigh = false;         // the next byte of a low/high pair is the high one
    bool latched = false, readHigh = false, statusLatched = false;
    std::uint16_t latch = 0;
    std::uint8_t status = 0;
    Clock::EventId event = 0;
  };

  static std::int64_t ticksBy(Time t);
  void control(std::uint8_t value);
  void writeCount(int index, std::uint8_t value);
  void load(int index, std::uint32_t count);
  std::uint16_t currentCount(const Counter& c) const;
  void latchCount(int index);
  // Sets the output level. The line is always told last: the interrupt it
  // raises may reprogram the counter.
  void setOut(int index, bool level);
  void scheduleEdge(int index);
  void edge(int index);

  Clock& clock_;
  std::array<Counter, 3> counters_;
  std::function<void(bool)> output0_;
  DeviceLog* log_ = nullptr;
};

}  // namespace platform
