#include "platform/keyboard.h"

namespace platform {

void Keyboard::attach(PortBus& bus) {
  bus.attach(keyboardDataPort, keyboardDataPort, this);
  bus.attach(keyboardStatusPort, keyboardStatusPort, this);
}

std::uint8_t Keyboard::in8(std::uint16_t port) {
  if (port == keyboardDataPort) return lastCode_.load();
  return 0x1C;  // the status: self-test passed, keyboard enabled, buffer empty
}

}  // namespace platform
