#include "platform/machine.h"

#include <stdexcept>

namespace platform {

Machine::Machine(Config config)
    : config_(std::move(config)),
      cpu_(busLock_),
      vga_(memory_, clock_),
      dos_(memory_, clock_, config_.dos) {
  if (config_.portLogPath) {
    auto log = std::make_unique<PortLog>(*config_.portLogPath);
    if (!log->good()) throw std::runtime_error("cannot write the port log " + *config_.portLogPath);
    bus_.setLog(std::move(log));
  }
  vga_.attach(bus_);
  keyboard_.attach(bus_);
}

Machine::~Machine() = default;

std::uint8_t Machine::readAfterWait(std::uint16_t port, bool word, std::uint16_t* wordValue) {
  if (!Cpu::inHandler()) {
    if (port == 0x60 && config_.idealPacing) paceFrame();
    Time ready = 0;
    Time now = 0;
    {
      std::lock_guard guard(busLock_);
      now = clock_.now();
      ready = bus_.readyTime(port, now);
    }
    if (ready > now) waitUntil(ready);
  }
  std::uint8_t value = 0;
  {
    std::lock_guard guard(busLock_);
    if (word) {
      *wordValue = bus_.in16(port);
    } else {
      value = bus_.in8(port);
    }
  }
  if (!Cpu::inHandler()) observeRetraces();
  return value;
}

std::uint8_t Machine::in8(std::uint16_t port) {
  return readAfterWait(port, false, nullptr);
}

std::uint16_t Machine::in16(std::uint16_t port) {
  std::uint16_t value = 0;
  readAfterWait(port, true, &value);
  return value;
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
  std::lock_guard guard(busLock_);
  bus_.out8(port, value);
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
  std::lock_guard guard(busLock_);
  bus_.out16(port, value);
}

void Machine::setVideoMode(std::uint8_t mode) {
  std::lock_guard guard(busLock_);
  char line[24];
  std::snprintf(line, sizeof line, "INT 10 AX=%04X", mode);
  bus_.logLine(line);
  vga_.setMode(mode);
}

void Machine::waitUntil(Time t) {
  if (stopped_.load()) throw MachineStopped{};
  if (!config_.realTime) {
    std::lock_guard guard(busLock_);
    if (t > clock_.now()) clock_.advanceTo(t);
    return;
  }
  std::unique_lock lock(waitMutex_);
  clockMoved_.wait(lock, [&] { return stopped_.load() || clock_.now() >= t; });
  if (stopped_.load()) throw MachineStopped{};
}

void Machine::advanceTo(Time t) {
  {
    std::lock_guard guard(busLock_);
    clock_.advanceTo(t);
  }
  std::lock_guard lock(waitMutex_);
  clockMoved_.notify_all();
}

void Machine::stop() {
  stopped_.store(true);
  std::lock_guard lock(waitMutex_);
  clockMoved_.notify_all();
}

void Machine::paceFrame() {
  const Time due = retraceStartTime(retracesBegunBy(lastPace_));
  if (clock_.now() < due) waitUntil(due);
  lastPace_ = clock_.now();
}

void Machine::observeRetraces() {
  const std::int64_t begun = retracesBegunBy(clock_.now());
  if (begun == retracesSeen_) return;
  if (frameSink_ && vga_.mode() == 0x13) {
    const std::uint8_t* pixels = vga_.screen();
    for (std::int64_t k = retracesSeen_; k < begun; ++k) {
      frameSink_(Frame{k, retraceStartTime(k), pixels, vga_.dac().data()});
    }
  }
  retracesSeen_ = begun;
}

}  // namespace platform
