// Host keys to the PC keyboard's scan codes (set 1, as the 8042 hands them to
// the BIOS): a make code on press, the same with bit 7 set on release, and
// E0h before either for the keys the enhanced keyboard added.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace host {

struct ScanCode {
  std::uint8_t make;
  bool extended;
};

// nullopt for keys the PC keyboard has no plain code for.
std::optional<ScanCode> scanCodeFor(SDL_Scancode key);

// The bytes the keyboard sends for one event, in order.
std::vector<std::uint8_t> keyEventBytes(SDL_Scancode key, bool pressed);

// The keys the window keeps for itself; they never reach the emulated keyboard.
enum class WindowKey { none, pause, nextStep, previousStep, firstStep };
// P and Pause pause and resume, Page Down and Page Up go to the next and
// the previous step, Home to the start.
WindowKey windowKeyFor(SDL_Scancode key);

}  // namespace host
