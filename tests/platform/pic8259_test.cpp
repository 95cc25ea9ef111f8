#include "platform/pic8259.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace platform {
namespace {

// The controller pair and a processor, without a machine: the handlers
// record their vector and end the interrupt as `eoi` says.
struct Bench {
  Bench() : cpu(lock) {
    cpu.setInterruptController(&pic);
    pic.setInterruptListener([this] { cpu.interruptRequest(); });
    for (const auto [port, base, cascade] :
         {std::array<int, 3>{0x20, 0x08, 0x04}, std::array<int, 3>{0xA0, 0x70, 0x02}}) {
      pic.out8(static_cast<std::uint16_t>(port), 0x11);
      pic.out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(base));
      pic.out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(cascade));
      pic.out8(static_cast<std::uint16_t>(port + 1), 0x01);
    }
  }
  std::recursive_mutex lock;
  Pic8259 pic;
  Cpu cpu;
};

Bench* bench = nullptr;
std::vector<int> taken;
bool endInterrupts = true;

template <int vector>
void record() {
  taken.push_back(vector);
  if (!endInterrupts) return;
  if (vector >= 0x70) bench->pic.out8(0xA0, 0x20);
  bench->pic.out8(0x20, 0x20);
}

class PicTest : public ::testing::Test {
 protected:
  PicTest() {
    bench = &b;
    taken.clear();
    endInterrupts = true;
    b.cpu.setVector(0x08, record<0x08>);
    b.cpu.setVector(0x09, record<0x09>);
    b.cpu.setVector(0x0B, record<0x0B>);
    b.cpu.setVector(0x0D, record<0x0D>);
    b.cpu.setVector(0x0E, record<0x0E>);
    b.cpu.setVector(0x71, record<0x71>);
    b.cpu.setVector(0x72, record<0x72>);
  }
  ~PicTest() override { bench = nullptr; }
  void pulse(int irq) {
    b.pic.setIrq(irq, true);
    b.pic.setIrq(irq, false);
  }
  Bench b;
};

TEST_F(PicTest, LinesReachTheirVectorsThroughTheMasks) {
  b.pic.out8(0x21, 0xFF);
  b.pic.out8(0xA1, 0xFF);
  pulse(3);
  pulse(10);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(b.pic.in8(0x20) & 0x08, 0x08);  // the request waits in IRR
  b.pic.out8(0x21, 0xF7);
  EXPECT_EQ(taken, (std::vector<int>{0x0B}));
  b.pic.out8(0xA1, 0xFB);  // the slave's line alone is not enough
  EXPECT_EQ(taken.size(), 1u);
  b.pic.out8(0x21, 0xF3);  // the cascade too
  EXPECT_EQ(taken, (std::vector<int>{0x0B, 0x72}));
  EXPECT_EQ(b.pic.in8(0x21), 0xF3);
  EXPECT_EQ(b.pic.in8(0xA1), 0xFB);
}

TEST_F(PicTest, HigherPriorityFirstAndNothingBelowUntilTheEndOfInterrupt) {
  b.pic.out8(0x21, 0x00);
  b.pic.out8(0xA1, 0x00);
  endInterrupts = false;
  b.cpu.disableInterrupts();
  pulse(5);
  pulse(9);  // on the slave, between IRQ 1 and IRQ 3 in priority
  pulse(1);
  b.cpu.enableInterrupts();
  EXPECT_EQ(taken, (std::vector<int>{0x09}));
  b.pic.out8(0x20, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(b.pic.in8(0x20), 0x02);
  b.pic.out8(0x20, 0x20);
  EXPECT_EQ(taken, (std::vector<int>{0x09, 0x71}));
  // The slave's level holds the master's cascade level too.
  b.pic.out8(0xA0, 0x20);
  EXPECT_EQ(taken.size(), 2u);
  b.pic.out8(0x20, 0x20);
  EXPECT_EQ(taken, (std::vector<int>{0x09, 0x71, 0x0D}));
  b.pic.out8(0x20, 0x0A);  // back to IRR
  EXPECT_EQ(b.pic.in8(0x20), 0x00);
}

TEST_F(PicTest, EdgesRequestAndALineHeldHighRequestsOnce) {
  b.pic.out8(0x21, 0x00);
  b.pic.setIrq(0, true);
  b.pic.setIrq(0, true);
  EXPECT_EQ(taken, (std::vector<int>{0x08}));
  b.pic.setIrq(0, false);
  b.pic.setIrq(0, true);
  EXPECT_EQ(taken, (std::vector<int>{0x08, 0x08}));
}

TEST_F(PicTest, SpecificEndOfInterruptAndRotation) {
  b.pic.out8(0x21, 0x00);
  endInterrupts = false;
  pulse(3);
  EXPECT_EQ(b.pic.inService(0), 0x08);
  b.pic.out8(0x20, 0x61);  // a specific EOI of another level changes nothing
  EXPECT_EQ(b.pic.inService(0), 0x08);
  b.pic.out8(0x20, 0x63);
  EXPECT_EQ(b.pic.inService(0), 0x00);
  // Rotate on EOI: level 0 becomes the lowest, so IRQ 5 now goes first.
  pulse(0);
  b.pic.out8(0x20, 0xA0);
  endInterrupts = true;
  b.cpu.disableInterrupts();
  pulse(0);
  pulse(5);
  b.cpu.enableInterrupts();
  EXPECT_EQ(taken, (std::vector<int>{0x0B, 0x08, 0x0D, 0x08}));
}

// Priority runs round from the level after the lowest one (OCW2 C0h | n).
TEST_F(PicTest, SetLowestPriorityOrdersTheRequestsRoundFromIt) {
  b.pic.out8(0x21, 0x00);
  struct Case {
    int lowest;
    std::vector<int> order;
  };
  for (const Case& c :
       {Case{7, {0x08, 0x09, 0x0E}}, Case{0, {0x09, 0x0E, 0x08}}, Case{5, {0x0E, 0x08, 0x09}}}) {
    taken.clear();
    b.pic.out8(0x20, static_cast<std::uint8_t>(0xC0 | c.lowest));
    b.cpu.disableInterrupts();
    for (const int irq : {6, 1, 0}) pulse(irq);
    b.cpu.enableInterrupts();
    EXPECT_EQ(taken, c.order) << c.lowest;
  }
}

TEST_F(PicTest, ReinitialisingMovesTheVectors) {
  b.cpu.setVector(0x53, record<0x53>);
  b.pic.out8(0x20, 0x11);
  b.pic.out8(0x21, 0x50);
  b.pic.out8(0x21, 0x04);
  b.pic.out8(0x21, 0x01);
  pulse(3);  // the mask was cleared by the initialisation
  EXPECT_EQ(taken, (std::vector<int>{0x53}));
}

}  // namespace
}  // namespace platform
