#include "host/flash_meter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/frame_image.h"

namespace {

// The changes a tracker counts in a luminance sequence, one value a frame.
int changesOf(const std::vector<double>& luminances) {
  host::FlashTracker tracker;
  int changes = 0;
  std::int64_t frame = 0;
  for (const double l : luminances) changes += tracker.add(l, frame++);
  return changes;
}

TEST(FlashTrackerTest, CountsOpposingChangesWithADarkSide) {
  struct Case {
    const char* what;
    std::vector<double> luminances;
    int changes;
  };
  const Case cases[] = {
      {"black, white, black", {0, 1, 0}, 2},
      {"a swing of 0.1 up and down", {0.3, 0.41, 0.3}, 2},
      {"a swing just short of 0.1", {0.3, 0.399, 0.3, 0.399}, 0},
      {"a slow rise is one change", {0.1, 0.13, 0.16, 0.19, 0.22}, 1},
      {"a change counted from the extreme, not the last frame", {0.5, 0.42, 0.47, 0.53}, 1},
      {"two steps of the same direction are one change", {0.0, 0.2, 0.4, 0.6}, 1},
      {"both sides light", {0.85, 0.95, 0.85, 0.95}, 0},
      {"the darker side below 0.8", {0.95, 0.75, 0.95, 0.75}, 3},
      {"a fall in two steps into the dark", {0.95, 0.85, 0.75}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(changesOf(c.luminances), c.changes) << c.what;
}

TEST(FlashTrackerTest, CountsTheChangesOfTheLastSecond) {
  host::FlashTracker tracker;
  // A change every 10 frames, from frame 10 on.
  const std::array<std::pair<std::int64_t, int>, 4> expected{
      {{9, 0}, {69, 6}, {70, 7}, {100, 7}}};  // frames 31..100 hold 40..100
  std::size_t next = 0;
  for (std::int64_t f = 0; f <= 100; ++f) {
    tracker.add(f / 10 % 2 ? 1.0 : 0.0, f);
    if (next < expected.size() && expected[next].first == f) {
      EXPECT_EQ(tracker.changesInSecondTo(f), expected[next].second) << "to frame " << f;
      ++next;
    }
  }
}

TEST(FlashTrackerTest, SaysHowFarTheNextFrameMayGoWithoutAChange) {
  host::FlashTracker tracker;
  tracker.add(0.3, 0);
  tracker.add(0.35, 1);
  EXPECT_DOUBLE_EQ(tracker.lowestWithoutChange(), 0.35 - host::flashChange);
  EXPECT_DOUBLE_EQ(tracker.highestWithoutChange(), 0.3 + host::flashChange);
  tracker.add(0.9, 2);  // a rise: only a fall can follow, and light stays light
  EXPECT_DOUBLE_EQ(tracker.lowestWithoutChange(), host::flashDarkBelow);
  EXPECT_GT(tracker.highestWithoutChange(), 1.0);
}

// A screen of 24-bit RGB, black but for a white rectangle.
std::vector<std::uint8_t> screenWith(int x0, int y0, int width, int height) {
  std::vector<std::uint8_t> rgb(host::rgbFrameBytes, 0);
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>(3 * (y * 320 + x) + c)] = 255;
    }
  }
  return rgb;
}

// The worst second of a rectangle blinking every 5 frames for two seconds.
int changesOfBlinking(int x0, int y0, int width, int height) {
  const std::vector<std::uint8_t> dark(host::rgbFrameBytes, 0);
  const std::vector<std::uint8_t> lit = screenWith(x0, y0, width, height);
  host::FlashMeter meter;
  int most = 0;
  for (int f = 0; f < 140; ++f) {
    meter.add(host::regionLuminances(host::cellLuminances(f / 5 % 2 ? lit.data() : dark.data())));
    most = std::max(most, meter.changesInLastSecond());
  }
  return most;
}

TEST(FlashMeterTest, SeesAFlashOverAQuarterOfTheScreenNotOverTheWhole) {
  // 80 x 50 is a sixteenth of the screen (its mean moves by 0.06) but a
  // quarter of a region (0.25); wherever it sits, a region holds it.
  EXPECT_EQ(changesOfBlinking(0, 0, 80, 50), 14);
  EXPECT_EQ(changesOfBlinking(200, 130, 80, 50), 14);
  EXPECT_EQ(changesOfBlinking(237, 141, 80, 50), 14) << "across cells";
  // One cell is a sixteenth of a region: too small to count.
  EXPECT_EQ(changesOfBlinking(40, 25, 40, 25), 0);
}

TEST(FlashMeterTest, IndicesWithTheirPaletteMeasureAsTheirColours) {
  std::array<std::uint8_t, 64000> pixels{};
  std::array<std::uint8_t, 768> dac{};
  for (int i = 0; i < 256; ++i) {
    dac[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(i % 64);
    dac[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(i * 7 % 64);
    dac[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(i * 13 % 64);
  }
  for (std::size_t p = 0; p < pixels.size(); ++p)
    pixels[p] = static_cast<std::uint8_t>(p * 2654435761u >> 13);
  std::vector<std::uint8_t> rgb(host::rgbFrameBytes);
  host::toRgb(pixels.data(), dac.data(), rgb.data());
  EXPECT_EQ(host::cellLuminances(pixels.data(), dac.data()), host::cellLuminances(rgb.data()));
  EXPECT_DOUBLE_EQ(host::relativeLuminance(255, 255, 255), 1.0);
  EXPECT_NEAR(host::relativeLuminance(128, 128, 128), 0.216, 0.001) << "mid grey in linear light";
}

}  // namespace
