// Keyboard controller (8042), as the show reads it.
//
//   60h  R  data: the scan code of the most recent key event (make codes,
//           break = make | 80h; Esc is 01h / 81h)
//   64h  R  status: bit 0 output buffer full
//
// The system's own keyboard handler keeps taking the events, so the data port
// simply holds the last code. The host feeds events from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/device_log.h"
#include "platform/port_bus.h"

namespace platform {

constexpr std::uint16_t keyboardDataPort = 0x60;
constexpr std::uint16_t keyboardStatusPort = 0x64;
constexpr std::uint8_t scanEscape = 0x01;
constexpr std::uint8_t scanBreakBit = 0x80;

class Keyboard : public PortDevice {
 public:
  void reset() { lastCode_.store(0); }
  void attach(PortBus& bus);

  void keyEvent(std::uint8_t scanCode);
  // Where key events are told, if anywhere.
  void setLog(DeviceLog* log) { log_ = log; }

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t, std::uint8_t) override {}

 private:
  std::atomic<std::uint8_t> lastCode_{0};
  DeviceLog* log_ = nullptr;
};

}  // namespace platform
