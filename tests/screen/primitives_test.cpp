/*
 * Checks the screen primitives by their effects: bytes in a plain buffer, entries in the emulated
 * machine's DAC and times on its clock. Drawing tests fill a buffer the size of a 64 KiB segment,
 * in which pixel (x, y) lies at offset y * 320 + x. Palette and retrace tests look at the machine
 * itself, which the primitives reach through the binding. The random and palette tests set shared
 * global state before calling, since the result depends on what is stored there.
 */
#include "screen/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "state/show_state.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"

namespace {

class PrimitivesTest : public ::testing::Test {
 protected:
  static platform::Machine::Config config() {
    platform::Machine::Config c;
    c.dos.standardOutput = [](std::string_view) {};
    return c;
  }
  // The machine must be declared before the binding, because members are built in this order and
  // the binding takes the machine as its argument.
  platform::Machine machine_{config()};
  pc::MachineBinding binding_{machine_};
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(bufferBytes, 0);

  // Offsets come out in ascending order whatever the drawing order was, so a line drawn from right
  // to left can be compared with the same list as one drawn from left to right.
  std::vector<int> litOffsets() const {
    std::vector<int> lit;
    for (int i = 0; i < static_cast<int>(bufferBytes); ++i)
      if (buffer_[i]) lit.push_back(i);
    return lit;
  }
};

TEST_F(PrimitivesTest, ClearAndCopyTouchOnlyTheFirst64000Bytes) {
  std::fill(buffer_.begin(), buffer_.end(), 0xAA);
  clearBuffer(buffer_.data());
  EXPECT_EQ(std::count(buffer_.begin(), buffer_.begin() + frameBytes, 0), frameBytes);
  // 1536 is 65536 - 64000, the tail behind the visible frame, which must keep its fill.
  EXPECT_EQ(std::count(buffer_.begin() + frameBytes, buffer_.end(), 0xAA), 1536);

  std::vector<std::uint8_t> source(bufferBytes, 7);
  copyBuffer(source.data(), buffer_.data());
  EXPECT_EQ(std::count(buffer_.begin(), buffer_.end(), 7), frameBytes);
}

TEST_F(PrimitivesTest, DrawLineCases) {
  struct Case {
    std::uint16_t x1, y1, x2, y2;
    std::vector<int> expected;  // empty: check count only
    std::size_t count;
  };
  std::vector<int> row0(320);
  for (int i = 0; i < 320; ++i) row0[i] = i;
  std::vector<int> diagonal;
  for (int i = 0; i <= 9; ++i) diagonal.push_back((10 + i) * 320 + 20 + i);
  const Case cases[] = {
      {5, 5, 5, 5, {5 * 320 + 5}, 1},
      {20, 10, 29, 19, diagonal, 10},  // dx = dy runs the shallow branch, exact diagonal
      {0, 0, 319, 0, row0, 320},
      {319, 0, 0, 0, row0, 320},  // either direction
      {0, 0, 3, 10, {}, 11},
  };
  for (const Case& c : cases) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    drawLine(c.x1, c.y1, c.x2, c.y2, 9, buffer_.data());
    const auto lit = litOffsets();
    EXPECT_EQ(lit.size(), c.count) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (!c.expected.empty()) {
      EXPECT_EQ(lit, c.expected);
    }
  }
  // The steep line writes one pixel in each of its 11 rows, moving right.
  std::fill(buffer_.begin(), buffer_.end(), 0);
  drawLine(0, 0, 3, 10, 9, buffer_.data());
  const auto lit = litOffsets();
  for (std::size_t i = 0; i < lit.size(); ++i) {
    EXPECT_EQ(lit[i] / 320, static_cast<int>(i));
    EXPECT_LE(lit[i] % 320, 3);
  }
  EXPECT_EQ(lit.back(), 10 * 320 + 3);
}

TEST_F(PrimitivesTest, DrawLineWrapsInsideTheSegment) {
  // From row 199 downwards: offsets run past 65535 and wrap to the start.
  drawLine(10, 199, 10, 210, 5, buffer_.data());
  EXPECT_EQ(buffer_[199 * 320 + 10], 5);
  // Row 204 gives 65290, still below the limit; row 210 gives 67210, which wraps to 1674.
  EXPECT_EQ(buffer_[(204 * 320 + 10) % 65536], 5);
  EXPECT_EQ(buffer_[(210 * 320 + 10) % 65536], 5);
}

TEST_F(PrimitivesTest, NextRandomFollowsTheWorkedExample) {
  randomLow = 0x0102;
  randomHigh = 0x0304;
  // Each call moves the state words on, so these calls and checks hold only in this order.
  EXPECT_EQ(nextRandom(3), 1);
  EXPECT_EQ(randomLow, 0x0301);
  EXPECT_EQ(randomHigh, 0x0703);
  EXPECT_EQ(nextRandom(3), 2);
  EXPECT_EQ(nextRandom(3), 0);

  randomLow = randomHigh = 0;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(nextRandom(700), 0);
  EXPECT_EQ(randomLow, 0);
  EXPECT_EQ(randomHigh, 0);
}

TEST_F(PrimitivesTest, SetColorAndUploadPaletteReachTheDac) {
  for (int i = 0; i < 768; ++i) workPalette[i] = static_cast<std::uint8_t>(i % 64);
  uploadPalette();
  EXPECT_TRUE(std::equal(machine_.vga().dac().begin(), machine_.vga().dac().end(), workPalette));
  setColor(255, 1, 2, 3);
  // Entry 255 starts at 255 * 3 = 765. The upload left 61 here and 63 at 767, so 1 and 3 must come
  // from setColor.
  EXPECT_EQ(machine_.vga().dac()[765], 1);
  EXPECT_EQ(machine_.vga().dac()[767], 3);
}

TEST_F(PrimitivesTest, WaitRetraceReturnsAtTheEndOfARetrace) {
  using platform::retraceEndTime;
  using platform::retraceStartTime;
  waitRetrace();
  EXPECT_EQ(machine_.clock().now(), retraceEndTime(0));
  // Two waits in a row span at least one whole displayed frame.
  waitRetrace();
  EXPECT_EQ(machine_.clock().now(), retraceEndTime(1));
  // Called during a retrace, it returns when that retrace ends.
  machine_.waitUntil(retraceStartTime(5) + 10 * platform::psPerMicrosecond);
  waitRetrace();
  EXPECT_EQ(machine_.clock().now(), retraceEndTime(5));
}

}  // namespace
