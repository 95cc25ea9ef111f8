/*
 * Dispatches port accesses through a two-level table: the high byte of a port picks a page and the
 * low byte a device pointer in it. Word accesses are offered to the device at the lower port, and
 * PortDevice's defaults split them into byte calls. Reads are logged after the device answers and
 * writes before it acts.
 */
#include "platform/port_bus.h"

#include <cstdio>

namespace platform {

std::uint16_t PortDevice::in16(std::uint16_t port) {
  const std::uint8_t low = in8(port);
  const std::uint8_t high = in8(static_cast<std::uint16_t>(port + 1));
  return static_cast<std::uint16_t>(low | (high << 8));
}

void PortDevice::out16(std::uint16_t port, std::uint16_t value) {
  out8(port, static_cast<std::uint8_t>(value & 0xFF));
  out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

Time PortDevice::readyTime(std::uint16_t, Time now) {
  return now;
}

PortLog::PortLog(const std::string& path) : out_(path, std::ios::out | std::ios::trunc) {}

void PortLog::access(char kind, int bits, std::uint16_t port, std::uint16_t value) {
  char text[40];
  const int n = std::snprintf(text, sizeof text, "%c%d 0x%x 0x%x\n", kind, bits, port, value);
  // The longest access line, such as "W16 0xffff 0xffff", is 18 characters with its newline, so n
  // never exceeds the buffer.
  out_.write(text, n);
}

void PortLog::line(std::string_view text) {
  out_ << text << '\n';
  // Flushing here also pushes out the access lines still buffered; access() itself leaves them in
  // the stream for speed.
  out_.flush();
}

PortBus::PortBus() {
  pages_.fill(&emptyPage_);
}

void PortBus::attach(std::uint16_t first, std::uint16_t last, PortDevice* device) {
  // The counter is wider than a port: at last = 0xFFFF a 16-bit one would wrap to 0 and loop
  // forever.
  for (std::uint32_t p = first; p <= last; ++p) {
    // The first claim in a page swaps the shared empty page for an own one, so port 0x3C7 becomes
    // entry 0xC7 of page 3 and other pages stay untouched.
    std::unique_ptr<Page>& page = claimedPages_[p >> 8];
    if (!page) {
      page = std::make_unique<Page>();
      pages_[p >> 8] = page.get();
    }
    (*page)[p & 0xFF] = device;
  }
}

void PortBus::detach(std::uint16_t first, std::uint16_t last) {
  // Clears the ports whoever holds them; an earlier claim that was overridden does not come back.
  attach(first, last, nullptr);
}

Time PortBus::readyTime(std::uint16_t port, Time now) {
  PortDevice* device = deviceAt(port);
  return device ? device->readyTime(port, now) : now;
}

std::uint16_t PortBus::in16(std::uint16_t port) {
  PortDevice* device = deviceAt(port);
  std::uint16_t value = 0xFFFF;
  if (device) {
    value = device->in16(port);
  } else if (PortDevice* high = deviceAt(static_cast<std::uint16_t>(port + 1))) {
    // Only the upper port is claimed, so the low byte floats: a device answering 0x12 gives
    // 0x12FF.
    value =
        static_cast<std::uint16_t>(0xFF | (high->in8(static_cast<std::uint16_t>(port + 1)) << 8));
  }
  if (log_) log_->access('R', 16, port, value);
  return value;
}

void PortBus::out16(std::uint16_t port, std::uint16_t value) {
  if (log_) log_->access('W', 16, port, value);
  if (PortDevice* device = deviceAt(port)) {
    device->out16(port, value);
  } else if (PortDevice* high = deviceAt(static_cast<std::uint16_t>(port + 1))) {
    high->out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
  }
}

void PortBus::logLine(std::string_view text) {
  if (log_) log_->line(text);
}

}  // namespace platform
