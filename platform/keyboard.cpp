/*
 * Keeps the latest scan code in one atomic byte, so the host's keyEvent and the show's port read
 * need no common lock; a read leaves the code in place for the next one.
 */
#include "platform/keyboard.h"

namespace platform {

void Keyboard::attach(PortBus& bus) {
  bus.attach(keyboardDataPort, keyboardDataPort, this);
  bus.attach(keyboardStatusPort, keyboardStatusPort, this);
}

void Keyboard::keyEvent(std::uint8_t scanCode) {
  if (log_) {
    log_->line(LogChannel::kbd, "scan code 0x%02x (key 0x%02x %s)", scanCode,
               scanCode & ~scanBreakBit, scanCode & scanBreakBit ? "released" : "pressed");
  }
  lastCode_.store(scanCode);
}

std::uint8_t Keyboard::in8(std::uint16_t port) {
  if (port == keyboardDataPort) return lastCode_.load();
  return 0x1C;  // the status: self-test passed, keyboard enabled, buffer empty
}

}  // namespace platform
