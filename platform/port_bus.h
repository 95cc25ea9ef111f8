// The I/O port space: 65536 byte ports dispatched to the devices that claim
// them. Unclaimed ports read 0xFF (a floating ISA bus) and ignore writes.
//
// A 16-bit access goes to the device as one word access; a device that has no
// word ports splits it into two byte cycles (port, port + 1), as the ISA bus
// does. Every access can be written to a port log, one line each:
//   W8 0x323 0x4c    W16 0x324 0x1234    R8 0x3da 0x08    R16 0x324 0xbeef
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t in8(std::uint16_t port) = 0;
  virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint16_t in16(std::uint16_t port);
  virtual void out16(std::uint16_t port, std::uint16_t value);
  // When a read by the show's thread should happen. A device whose status the
  // show polls answers the moment its status next changes, so a polling loop
  // costs one read instead of millions (the machine waits until then, without
  // the bus lock, before it reads).
  virtual Time readyTime(std::uint16_t port, Time now);
};

class PortLog {
 public:
  explicit PortLog(const std::string& path);
  bool good() const { return out_.good(); }
  void access(char kind, int bits, std::uint16_t port, std::uint16_t value);
  void line(std::string_view text);

 private:
  std::ofstream out_;
};

class PortBus {
 public:
  PortBus();
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Claims ports first..last (inclusive) for device; a later claim wins.
  void attach(std::uint16_t first, std::uint16_t last, PortDevice* device);
  void detach(std::uint16_t first, std::uint16_t last);
  PortDevice* device(std::uint16_t port) const { return deviceAt(port); }

  Time readyTime(std::uint16_t port, Time now);
  // Byte accesses go straight to the device; only the log takes a detour.
  std::uint8_t in8(std::uint16_t port) {
    PortDevice* device = deviceAt(port);
    const std::uint8_t value = device ? device->in8(port) : 0xFF;
    if (log_) log_->access('R', 8, port, value);
    return value;
  }
  void out8(std::uint16_t port, std::uint8_t value) {
    if (log_) log_->access('W', 8, port, value);
    if (PortDevice* device = deviceAt(port)) device->out8(port, value);
  }
  std::uint16_t in16(std::uint16_t port);
  void out16(std::uint16_t port, std::uint16_t value);

  // Events that are not port accesses but belong in the same log, such as
  // BIOS calls ("INT 10 AX=0013").
  void logLine(std::string_view text);

  void setLog(std::unique_ptr<PortLog> log) { log_ = std::move(log); }
  PortLog* log() const { return log_.get(); }

 private:
  // The port space in pages of 256 ports. Every page no device claims is the
  // one empty page: a table of every port, zeroed, would cost half a MiB of
  // fresh memory for each machine built.
  using Page = std::array<PortDevice*, 256>;
  PortDevice* deviceAt(std::uint16_t port) const { return (*pages_[port >> 8])[port & 0xFF]; }

  Page emptyPage_{};
  std::array<Page*, 256> pages_;
  std::array<std::unique_ptr<Page>, 256> claimedPages_;
  std::unique_ptr<PortLog> log_;
};

}  // namespace platform
