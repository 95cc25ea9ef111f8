/*
 * Draws synthetic picture sequences, runs them through a FlashLimiter and measures what it
 * presents with a separate FlashMeter. limit hands the frames in ascending order to one limiter
 * and one meter, since changes are counted across frames. One test checks that flashing sequences
 * are held to flashMostChanges and still go on changing, the other that sequences which do not
 * count as flashing come out byte for byte.
 */
#include "host/flash_limiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/flash_meter.h"
#include "host/frame_image.h"

namespace {

using Picture = std::vector<std::uint8_t>;

// Frame f of a sequence: every pixel's three levels.
using Sequence = void (*)(int f, int x, int y, std::uint8_t* rgb);

Picture frameOf(Sequence sequence, int f) {
  Picture rgb(host::rgbFrameBytes);
  for (int y = 0; y < host::frameHeight; ++y) {
    for (int x = 0; x < host::frameWidth; ++x)
      sequence(f, x, y, &rgb[static_cast<std::size_t>(3 * (y * host::frameWidth + x))]);
  }
  return rgb;
}

void grey(std::uint8_t* rgb, int level) {
  rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(level);
}

struct Limited {
  int mostChanges = 0;      // in any second of what was presented
  int changesOfSecond = 0;  // in the last second
  bool unchanged = true;    // every picture presented as it came
};

Limited limit(Sequence sequence, int frames) {
  host::FlashLimiter limiter;
  host::FlashMeter meter;
  Limited run;
  for (int f = 0; f < frames; ++f) {
    const Picture in = frameOf(sequence, f);
    // out is used only within this pass, while in is alive and before the next present, so it may
    // point at either's buffer.
    const std::uint8_t* out = limiter.present(in.data());
    run.unchanged = run.unchanged && std::memcmp(out, in.data(), in.size()) == 0;
    meter.add(host::regionLuminances(host::cellLuminances(out)));
    run.mostChanges = std::max(run.mostChanges, meter.changesInLastSecond());
    run.changesOfSecond = meter.changesInLastSecond();
  }
  return run;
}

TEST(FlashLimiterTest, KeepsEveryQuarterToThreeFlashesASecond) {
  struct Case {
    const char* what;
    Sequence sequence;
  };
  const Case cases[] = {
      {"the whole screen black and white in turn",
       [](int f, int, int, std::uint8_t* p) { grey(p, f % 2 ? 255 : 0); }},
      {"a corner strobing every third frame over a still picture",
       [](int f, int x, int y, std::uint8_t* p) {
         // The corner is a sixteenth of the 320 x 200 screen but a quarter of a region; it is
         // black in frames 0 to 2 and white in 3 to 5.
         grey(p, x < 80 && y < 50 ? (f / 3 % 2 ? 255 : 0) : (x + y) % 200);
       }},
      {"two halves in opposite phase, the whole screen's mean steady",
       [](int f, int x, int, std::uint8_t* p) { grey(p, (f / 2 + (x < 160)) % 2 ? 200 : 20); }},
      {"red and blue in turn",
       [](int f, int, int, std::uint8_t* p) {
         p[0] = f % 4 < 2 ? 255 : 0;
         p[1] = 0;
         p[2] = f % 4 < 2 ? 0 : 255;
       }},
      {"a bar sweeping down, its rows lit for five frames",
       [](int f, int, int y, std::uint8_t* p) { grey(p, (y + 8 * f) % 80 < 40 ? 255 : 0); }},
  };
  for (const Case& c : cases) {
    // At 70 frames a second, 210 frames make three seconds, so changesOfSecond describes the
    // third.
    const Limited run = limit(c.sequence, 210);
    EXPECT_LE(run.mostChanges, host::flashMostChanges) << c.what;
    // Held back, not frozen: it still changes about as often as it may.
    EXPECT_GE(run.changesOfSecond, 4) << c.what;
  }
}

TEST(FlashLimiterTest, PresentsWhatDoesNotFlashAsItCame) {
  struct Case {
    const char* what;
    Sequence sequence;
  };
  const Case cases[] = {
      {"a slow fade to white", [](int f, int, int, std::uint8_t* p) { grey(p, f * 255 / 209); }},
      {"one cut a second", [](int f, int, int, std::uint8_t* p) { grey(p, f / 70 % 2 ? 255 : 0); }},
      {"a small spot strobing",
       [](int f, int x, int y, std::uint8_t* p) { grey(p, x < 30 && y < 20 && f % 2 ? 255 : 0); }},
      {"light greys strobing",
       [](int f, int, int, std::uint8_t* p) { grey(p, f % 2 ? 255 : 240); }},
  };
  // The fade is a single rise, the cuts fall at frames 70 and 140, the spot is smaller than a 40 x
  // 25 cell, and 240 and 255 are both too light for a swing between them to count.
  for (const Case& c : cases) EXPECT_TRUE(limit(c.sequence, 210).unchanged) << c.what;
}

}  // namespace
