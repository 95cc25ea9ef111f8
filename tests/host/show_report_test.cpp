/*
 * Feeds screens of 64000 palette indices and a 256-entry palette to the frame measurement and
 * checks what it reports. The results must follow the colours shown, not the raw indices, so a
 * palette write alone can count as a change. A ShownFrames object compares each frame with the one
 * before, which is why each case starts with a new one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "host/show_report.h"

namespace {

struct Screen {
  std::array<std::uint8_t, 64000> pixels{};
  std::array<std::uint8_t, 768> dac{};
  // Components run from 0 to 63, three bytes an entry: entry 2 lies at bytes 6 to 8.
  void colour(int index, int r, int g, int b) {
    dac[static_cast<std::size_t>(3 * index)] = static_cast<std::uint8_t>(r);
    dac[static_cast<std::size_t>(3 * index + 1)] = static_cast<std::uint8_t>(g);
    dac[static_cast<std::size_t>(3 * index + 2)] = static_cast<std::uint8_t>(b);
  }
  void fill(int first, int count, int index) {
    for (int p = first; p < first + count; ++p)
      pixels[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(index);
  }
};

// A black screen with entries 1 and 2 both white, 3 nearly black.
Screen blackScreen() {
  Screen s;
  s.colour(1, 63, 63, 63);
  s.colour(2, 63, 63, 63);
  s.colour(3, 2, 2, 2);
  return s;
}

TEST(ShownFramesTest, ChangesCountAsTheViewerSeesThem) {
  struct Case {
    const char* what;
    void (*change)(Screen&);
    bool visible;
  };
  // The two white cases test the threshold from either side: 160 of 64000 pixels, 1 in 400, is
  // enough.
  const Case cases[] = {
      {"nothing", [](Screen&) {}, false},
      {"160 pixels turn white", [](Screen& s) { s.fill(1000, 160, 1); }, true},
      {"159 pixels turn white", [](Screen& s) { s.fill(1000, 159, 1); }, false},
      {"pixels move to an entry of the same colour",
       [](Screen& s) { s.fill(0, 64000, 0), s.colour(4, 0, 0, 0), s.fill(0, 30000, 4); }, false},
      {"pixels move to an entry two steps brighter", [](Screen& s) { s.fill(0, 64000, 3); }, false},
      {"the palette alone recolours the screen", [](Screen& s) { s.colour(0, 0, 0, 20); }, true},
      {"the palette changes an entry no pixel shows", [](Screen& s) { s.colour(9, 63, 0, 0); },
       false},
  };
  for (const Case& c : cases) {
    ShownFrames frames;
    Screen s = blackScreen();
    // With no frame before it, the first one counts as unchanged and only sets the baseline.
    EXPECT_FALSE(frames.measure(s.pixels.data(), s.dac.data()).visiblyChanged) << "first frame";
    c.change(s);
    EXPECT_EQ(frames.measure(s.pixels.data(), s.dac.data()).visiblyChanged, c.visible) << c.what;
  }
}

TEST(ShownFramesTest, BrightnessAndColoursAreThoseShown) {
  ShownFrames frames;
  Screen s = blackScreen();
  s.fill(0, 32000, 1);
  s.fill(32000, 16000, 2);  // another index of the same white
  const ShownFrame f = frames.measure(s.pixels.data(), s.dac.data());
  // 48000 of 64000 pixels are full white and the rest black: 0.75.
  EXPECT_DOUBLE_EQ(f.brightness, 0.75);
  EXPECT_EQ(f.colours, 2) << "white and black, whatever the indices";

  s.colour(1, 32, 32, 32);
  const ShownFrame grey = frames.measure(s.pixels.data(), s.dac.data());
  // Entry 1 covers half the screen at 32/63, entry 2 a quarter at full white; the black quarter
  // adds nothing.
  EXPECT_NEAR(grey.brightness, (0.5 * 32 / 63) + 0.25, 1e-9);
  EXPECT_EQ(grey.colours, 3);
}

}  // namespace
