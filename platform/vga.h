// VGA adapter, as far as mode 13h and the show need it.
//
//   3C7h  W  DAC read index            3C8h  W  DAC write index
//   3C9h  RW DAC data: red, green, blue of the current entry, 6 bits each;
//            the index advances by itself after every third byte
//   3DAh  R  Input Status 1: bit 3 vertical retrace, bit 0 display disabled
//
// Timing is that of mode 13h on a 25.175 MHz dot clock: 800 dots by 449 lines
// a frame, 70.086 Hz, of which two lines (63.6 us) are vertical retrace. Frame
// k is displayed from k * period to its retrace, which ends at (k + 1) * period.
// Video memory is the 64 KiB at A0000h of conventional memory.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"
#include "platform/device_log.h"
#include "platform/memory.h"
#include "platform/port_bus.h"

namespace platform {

constexpr std::int64_t vgaDotClockHz = 25'175'000;
constexpr std::int64_t vgaDotsPerFrame = 800 * 449;
constexpr std::int64_t vgaRetraceDots = 800 * 2;
constexpr std::uint16_t vgaDacReadIndexPort = 0x3C7;
constexpr std::uint16_t vgaDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t vgaDacDataPort = 0x3C9;
constexpr std::uint16_t vgaInputStatus1Port = 0x3DA;
// Input Status 1 during the vertical retrace: the retrace bit, and the
// display-disabled bit that comes with it.
constexpr std::uint8_t vgaStatusInRetrace = 0x09;
constexpr std::uint8_t vgaTextMode = 0x03;
constexpr std::uint8_t vgaGraphicsMode = 0x13;  // 320x200, 256 colours
constexpr std::uint32_t screenBytes = 64000;
constexpr std::uint32_t dacBytes = 768;

// Start of the vertical retrace of frame k (k >= 0).
constexpr Time retraceStartTime(std::int64_t k) {
  return periodTime(k + 1, vgaDotClockHz, vgaDotsPerFrame) -
         periodTime(1, vgaDotClockHz, vgaRetraceDots);
}
constexpr Time retraceEndTime(std::int64_t k) {
  return periodTime(k + 1, vgaDotClockHz, vgaDotsPerFrame);
}
// How many retraces have begun at or before t.
std::int64_t retracesBegunBy(Time t);

class Vga : public PortDevice {
 public:
  Vga(Memory& memory, const Clock& clock);

  void reset();
  void attach(PortBus& bus);

  // BIOS service 10h, function 00h: 13h = 320x200x256, 03h = 80x25 text.
  void setMode(std::uint8_t mode);
  std::uint8_t mode() const { return mode_; }
  // Where mode sets and the colours written to the DAC are told, if anywhere.
  void setLog(DeviceLog* log) { log_ = log; }

  const std::uint8_t* screen() const { return memory_.at(physical(videoSegment, 0)); }
  const std::array<std::uint8_t, dacBytes>& dac() const { return dac_; }

  static bool inRetrace(Time t);
  // The first retrace edge (start or end) strictly after t.
  static Time nextRetraceEdge(Time t);

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  // A poll of Input Status 1 that would see the status it saw last waits
  // for the next edge.
  Time readyTime(std::uint16_t port, Time now) override;

 private:
  void loadDefaultPalette();

  Memory& memory_;
  const Clock& clock_;
  std::array<std::uint8_t, dacBytes> dac_{};
  std::uint16_t writeIndex_ = 0;  // byte position: entry * 3 + component
  std::uint16_t readIndex_ = 0;
  std::uint8_t mode_ = vgaTextMode;
  bool lastRetraceStatus_ = false;
  Time awaitedEdge_ = -1;  // the edge the pending status read waited for
  DeviceLog* log_ = nullptr;
};

}  // namespace platform
