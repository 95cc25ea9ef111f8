#include "host/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/frame_mailbox.h"

namespace host {
namespace {

TEST(Window, PlacesTheFrameAtWholeScalesWhereItFits) {
  const struct {
    int width, height;
    bool square;
    Placement expected;
  } cases[] = {
      {960, 720, false, {0, 0, 960, 720, 3}},
      {1920, 1080, false, {320, 60, 1280, 960, 4}},
      {800, 600, false, {80, 60, 640, 480, 2}},
      {320, 240, false, {0, 0, 320, 240, 1}},
      {960, 720, true, {0, 60, 960, 600, 3}},
      {1920, 1080, true, {160, 40, 1600, 1000, 5}},
      // Below one pixel per pixel: the shape kept, filtered.
      {300, 200, false, {17, 0, 266, 200, 0}},
      {160, 400, true, {0, 150, 160, 100, 0}},
  };
  for (const auto& c : cases) {
    const Placement p = placeFrame(c.width, c.height, c.square);
    EXPECT_EQ(p.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(p.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(p.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(p.height, c.expected.height) << c.width << "x" << c.height;
    EXPECT_EQ(p.sharpScale, c.expected.sharpScale) << c.width << "x" << c.height;
  }
}

platform::Frame frameOf(const std::vector<std::uint8_t>& pixels,
                        const std::vector<std::uint8_t>& dac) {
  return platform::Frame{0, 0, pixels.data(), dac.data()};
}

TEST(FrameMailbox, TheWindowGetsTheNewestFrameAndOneWakeUpPerTake) {
  FrameMailbox box;
  std::vector<std::uint8_t> pixels(platform::screenBytes, 1);
  const std::vector<std::uint8_t> dac(platform::dacBytes, 2);
  EXPECT_EQ(box.take(), nullptr);
  EXPECT_TRUE(box.put(frameOf(pixels, dac), 0));
  pixels[0] = 9;
  EXPECT_FALSE(box.put(frameOf(pixels, dac), 1));  // not taken yet: no second wake-up
  const FrameImage* got = box.take();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->index, 1);
  EXPECT_EQ(got->pixels[0], 9);
  EXPECT_EQ(got->dac[5], 2);
  EXPECT_EQ(box.take(), nullptr);
  EXPECT_EQ(box.latest(), got);
  // The frame taken stays intact while the show goes on putting.
  pixels[0] = 10;
  EXPECT_TRUE(box.put(frameOf(pixels, dac), 2));
  pixels[0] = 11;
  box.put(frameOf(pixels, dac), 3);
  EXPECT_EQ(got->pixels[0], 9);
  EXPECT_EQ(box.take()->index, 3);
}

}  // namespace
}  // namespace host
