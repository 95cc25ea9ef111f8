#include "platform/keyboard.h"

namespace platform {

void Keyboard::attach(PortBus& bus) {
  bus.attach(0x60, 0x60, this);
  bus.attach(0x64, 0x64, this);
}

std::uint8_t Keyboard::in8(std::uint16_t port) {
  if (port == 0x60) return lastCode_.load();
  return 0x1C;  // 64h: self-test passed, keyboard enabled, buffer empty
}

}  // namespace platform
