/*
 * Forwards port, interrupt, memory, BIOS and DOS calls to a single process-wide machine, held in
 * an atomic pointer and looked up afresh on each such call. A machine must therefore be bound
 * before the first of them and stay alive until the last. Chaining to a saved handler is the
 * exception: it needs no machine.
 */
#include "platform/pc.h"

#include <atomic>
#include <stdexcept>

#include "platform/bios.h"
#include "platform/pc_binding.h"
#include "platform/pc_clock.h"

namespace pc {

namespace {
std::atomic<platform::Machine*> bound{nullptr};
}

void bindMachine(platform::Machine* machine) {
  bound.store(machine);
  // Unbinding passes null on as well, so the BIOS side does not keep a pointer into a machine that
  // may be about to go.
  platform::bindBiosMachine(machine ? &machine->bios() : nullptr);
}

platform::Machine& machine() {
  platform::Machine* m = bound.load();
  if (!m) throw std::logic_error("the show runs without a machine bound");
  return *m;
}

std::uint8_t inPort8(std::uint16_t port) {
  return machine().in8(port);
}
void outPort8(std::uint16_t port, std::uint8_t value) {
  machine().out8(port, value);
}
void outPort16(std::uint16_t port, std::uint16_t value) {
  machine().out16(port, value);
}

void disableInterrupts() {
  machine().cpu().disableInterrupts();
}
void enableInterrupts() {
  machine().cpu().enableInterrupts();
}

platform::InterruptHandler getVector(std::uint8_t number) {
  return machine().cpu().vector(number);
}

void setVector(std::uint8_t number, platform::InterruptHandler handler) {
  std::lock_guard guard(machine().busLock());
  machine().cpu().setVector(number, handler);
}

void chainTo(platform::InterruptHandler handler) {
  // An empty handler is skipped, so a saved vector that held nothing can still be chained to.
  if (handler) handler();
}

std::uint8_t* memoryAt(std::uint16_t segment, std::uint16_t offset) {
  return machine().memory().at(platform::physical(segment, offset));
}

std::uint8_t* videoMemory() {
  return memoryAt(platform::videoSegment);
}

void setVideoMode(std::uint8_t mode) {
  machine().setVideoMode(mode);
}

platform::Dos& dos() {
  return machine().dos();
}

platform::Time machineTime() {
  return machine().clock().now();
}

}  // namespace pc
