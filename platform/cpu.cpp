#include "platform/cpu.h"

namespace platform {

Cpu::~Cpu() {
  if (flagClear_) busLock_.unlock();
}

bool Cpu::interruptsEnabled() const {
  if (inHandler()) return false;
  std::lock_guard guard(busLock_);
  return !flagClear_;
}

void Cpu::disableInterrupts() {
  if (inHandler()) return;
  busLock_.lock();
  if (flagClear_) {
    busLock_.unlock();
    return;
  }
  flagClear_ = true;  // keeps the lock until sti
}

void Cpu::enableInterrupts() {
  if (inHandler()) return;
  std::lock_guard guard(busLock_);
  if (!flagClear_) return;
  flagClear_ = false;
  busLock_.unlock();  // the lock cli took; the guard still holds one
  // Requests that arrived while the flag was clear are taken right after sti.
  deliverPending();
}

void Cpu::interruptRequest() {
  deliverPending();
}

void Cpu::deliverPending() {
  if (!controller_) return;
  std::lock_guard guard(busLock_);
  while (!flagClear_ && handlerDepth_ == 0 && controller_->interruptPending()) {
    const int number = controller_->acknowledge();
    if (number < 0) break;
    callVector(static_cast<std::uint8_t>(number));
  }
}

void Cpu::callVector(std::uint8_t number) {
  const InterruptHandler handler = vectors_[number];
  ++handlerDepth_;
  ++handlerDepthOnThread_;
  if (handler) handler();
  --handlerDepthOnThread_;
  --handlerDepth_;
}

}  // namespace platform
