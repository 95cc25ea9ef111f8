/*
 * Checks the bytes that host keys send as PC scan codes on press and release, and that no two host
 * keys map to the same code.
 */
#include "host/key_map.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace host {
namespace {

struct KeyCase {
  SDL_Scancode key;
  std::vector<std::uint8_t> press;
  std::vector<std::uint8_t> release;
};

TEST(KeyMap, KeysSendTheirSetOneCodes) {
  // A release is the make code with bit 7 set, 0x1E becoming 0x9E; extended keys send 0xE0 first
  // both times, and an unmapped key sends nothing.
  const KeyCase cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_AUDIONEXT, {}, {}},  // no key of the PC keyboard
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(keyEventBytes(c.key, true), c.press) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(keyEventBytes(c.key, false), c.release) << SDL_GetScancodeName(c.key);
  }
}

TEST(KeyMap, NoTwoKeysShareACode) {
  // The extended flag is part of the identity: Return and keypad Enter share 0x1C.
  std::set<std::pair<std::uint8_t, bool>> seen;
  int mapped = 0;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const auto code = scanCodeFor(static_cast<SDL_Scancode>(k));
    if (!code) continue;
    ++mapped;
    // Bit 7 must stay free to mark a release.
    EXPECT_LT(code->make, 0x80) << k;
    EXPECT_TRUE(seen.insert({code->make, code->extended}).second)
        << SDL_GetScancodeName(static_cast<SDL_Scancode>(k));
  }
  EXPECT_GE(mapped, 100);  // letters, digits, F-keys, keypad, arrows and the rest
}

}  // namespace
}  // namespace host
