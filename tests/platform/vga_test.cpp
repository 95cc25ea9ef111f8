#include "platform/vga.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace platform {
namespace {

Machine::Config quietMachine() {
  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  return config;
}

TEST(Vga, DacAdvancesAfterEveryThirdByte) {
  Machine machine(quietMachine());
  machine.out8(0x3C8, 10);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 0xFF}) machine.out8(0x3C9, v);
  const auto& dac = machine.vga().dac();
  EXPECT_EQ(dac[30], 1);
  EXPECT_EQ(dac[32], 3);
  EXPECT_EQ(dac[33], 4);  // entry 11
  EXPECT_EQ(dac[35], 6);
  EXPECT_EQ(dac[36], 0x3F);  // entry 12 red: six bits only
  machine.out8(0x3C7, 11);
  EXPECT_EQ(machine.in8(0x3C9), 4);
  EXPECT_EQ(machine.in8(0x3C9), 5);
}

TEST(Vga, RetraceIsTwoLinesAt70Hz) {
  const Time period = retraceEndTime(1) - retraceEndTime(0);
  EXPECT_NEAR(static_cast<double>(psPerSecond) / static_cast<double>(period), 70.086, 0.001);
  const Time length = retraceEndTime(0) - retraceStartTime(0);
  EXPECT_NEAR(static_cast<double>(length) / psPerMicrosecond, 63.6, 0.1);
  EXPECT_FALSE(Vga::inRetrace(0));
  EXPECT_TRUE(Vga::inRetrace(retraceStartTime(3)));
  EXPECT_FALSE(Vga::inRetrace(retraceEndTime(3)));
  EXPECT_EQ(Vga::nextRetraceEdge(0), retraceStartTime(0));
  EXPECT_EQ(Vga::nextRetraceEdge(retraceStartTime(2)), retraceEndTime(2));
  EXPECT_EQ(retracesBegunBy(retraceStartTime(5) - 1), 5);
  EXPECT_EQ(retracesBegunBy(retraceStartTime(5)), 6);
}

// The status port answers a polling loop with one read per edge: a read that
// would see what the previous read saw waits for the next edge.
TEST(Vga, PollingTheStatusMovesEmulatedTimeToTheEdges) {
  Machine machine(quietMachine());
  EXPECT_EQ(machine.in8(0x3DA) & 8, 8);  // the first read already waits: 0 was seen before
  EXPECT_EQ(machine.clock().now(), retraceStartTime(0));
  EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
  EXPECT_EQ(machine.clock().now(), retraceEndTime(0));
  EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
  EXPECT_EQ(machine.clock().now(), retraceStartTime(1));

  // A read in the middle of a retrace sees it at once.
  Machine other(quietMachine());
  other.waitUntil(retraceStartTime(4) + 1000);
  other.in8(0x3DA);
  EXPECT_EQ(other.clock().now(), retraceStartTime(4) + 1000);
}

// In real time the clock's thread moves in steps far longer than the 64 us
// retrace: a poll that waited for an edge is answered as at that edge, so a
// polling loop sees every retrace as it would on the real adapter.
TEST(Vga, APollThatWaitedIsAnsweredAsAtItsEdge) {
  Clock clock;
  Memory memory;
  Vga vga(memory, clock);
  EXPECT_EQ(vga.in8(0x3DA) & 8, 0);
  const Time edge = vga.readyTime(0x3DA, clock.now());
  EXPECT_EQ(edge, retraceStartTime(0));
  clock.advanceTo(edge + 5 * psPerMillisecond);  // the retrace is long over
  EXPECT_EQ(vga.in8(0x3DA) & 8, 8);
  EXPECT_EQ(vga.readyTime(0x3DA, clock.now()), clock.now());  // now it has changed: no wait
  EXPECT_EQ(vga.in8(0x3DA) & 8, 0);
}

TEST(Vga, FramesAreTakenAtEachRetraceInGraphicsModeOnly) {
  Machine machine(quietMachine());
  std::vector<std::int64_t> retraces;
  machine.setFrameSink([&](const Frame& f) { retraces.push_back(f.retrace); });
  machine.waitUntil(retraceStartTime(1));
  machine.in8(0x60);
  EXPECT_TRUE(retraces.empty());  // text mode: nothing to show
  machine.setVideoMode(0x13);
  machine.waitUntil(retraceStartTime(3));
  machine.in8(0x61);
  EXPECT_EQ(retraces, (std::vector<std::int64_t>{2, 3}));
}

TEST(Vga, IdealPacingHoldsEachFrameToTheNextRetrace) {
  Machine machine(quietMachine());
  machine.in8(0x60);
  EXPECT_EQ(machine.clock().now(), retraceStartTime(0));
  machine.in8(0x60);
  EXPECT_EQ(machine.clock().now(), retraceStartTime(1));
  // A frame that already waited past a retrace is not held again.
  machine.waitUntil(retraceEndTime(2));
  machine.in8(0x60);
  EXPECT_EQ(machine.clock().now(), retraceEndTime(2));

  machine.setIdealPacing(false);
  const Time before = machine.clock().now();
  machine.in8(0x60);
  EXPECT_EQ(machine.clock().now(), before);
}

}  // namespace
}  // namespace platform
