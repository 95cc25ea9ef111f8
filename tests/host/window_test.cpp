#include "host/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "host/frame_mailbox.h"
#include "host/present_pacer.h"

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

TEST(FrameMailbox, FramesTakenWhileTheShowPutsAreWholeAndNewerEachTime) {
  FrameMailbox box;
  constexpr int count = 3000;
  std::thread show([&] {
    std::vector<std::uint8_t> pixels(platform::screenBytes);
    std::vector<std::uint8_t> dac(platform::dacBytes);
    for (int i = 0; i < count; ++i) {
      std::fill(pixels.begin(), pixels.end(), static_cast<std::uint8_t>(i));
      std::fill(dac.begin(), dac.end(), static_cast<std::uint8_t>(i % 64));
      box.put(frameOf(pixels, dac), i);
    }
  });
  std::int64_t last = -1;
  int taken = 0;
  while (last < count - 1) {
    const FrameImage* frame = box.take();
    if (!frame) continue;
    ++taken;
    ASSERT_GT(frame->index, last);
    last = frame->index;
    const auto value = static_cast<std::uint8_t>(frame->index);
    ASSERT_TRUE(std::all_of(frame->pixels.begin(), frame->pixels.end(),
                            [&](std::uint8_t p) { return p == value; }))
        << "frame " << frame->index;
    ASSERT_EQ(frame->dac.front(), frame->index % 64);
    ASSERT_EQ(frame->dac.back(), frame->index % 64);
  }
  show.join();
  EXPECT_GE(taken, 1);
}

// Presents as a window's loop makes them: a frame arriving waits for the
// pacer, and the newest one is presented when it allows.
std::vector<PresentPacer::Clock::time_point> presentsFor(
    const std::vector<PresentPacer::Clock::time_point>& arrivals,
    PresentPacer::Clock::duration period) {
  PresentPacer pacer(period);
  std::vector<PresentPacer::Clock::time_point> presents;
  std::size_t next = 0;
  while (next < arrivals.size()) {
    const auto at = arrivals[next] + pacer.waitFrom(arrivals[next]);
    while (next < arrivals.size() && arrivals[next] <= at) ++next;  // the newest is taken
    pacer.presented(at);
    presents.push_back(at);
  }
  return presents;
}

TEST(PresentPacer, PresentsAtTheDisplaysRefreshAndNeverInBursts) {
  using namespace std::chrono;
  using Clock = PresentPacer::Clock;
  const Clock::time_point start{seconds(100)};
  const auto refresh = nanoseconds(seconds(1)) / 60;
  const auto everyFrame = [&](nanoseconds frame, int count) {
    std::vector<Clock::time_point> arrivals;
    for (int i = 0; i < count; ++i) arrivals.push_back(start + i * frame);
    return arrivals;
  };
  // The show's 70 frames a second on a 60 Hz display: 60 presents a second.
  const auto show = everyFrame(nanoseconds(14'268'185), 701);
  EXPECT_NEAR(static_cast<double>(presentsFor(show, refresh).size()), 601, 1);
  // Fewer frames than refreshes: each is presented as it comes.
  const auto slow = everyFrame(milliseconds(40), 50);
  EXPECT_EQ(presentsFor(slow, refresh), slow);
  // After a stall no two presents come closer than half a refresh.
  auto stalled = everyFrame(milliseconds(5), 10);
  stalled.push_back(start + milliseconds(300));
  for (int i = 1; i < 10; ++i) stalled.push_back(start + milliseconds(300 + 5 * i));
  const auto presents = presentsFor(stalled, refresh);
  for (std::size_t i = 1; i < presents.size(); ++i)
    EXPECT_GE(presents[i] - presents[i - 1], refresh / 2);
  // A renderer that waits for the refresh itself: nothing held back.
  EXPECT_EQ(presentsFor(show, nanoseconds(0)), show);
}

}  // namespace
}  // namespace host
