#include "platform/port_bus.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform {
namespace {

// Answers every port with its own tag and low byte; remembers the last write.
class TaggedDevice : public PortDevice {
 public:
  explicit TaggedDevice(std::uint8_t tag) : tag_(tag) {}
  std::uint8_t in8(std::uint16_t port) override {
    return static_cast<std::uint8_t>(tag_ ^ (port & 0xFF));
  }
  void out8(std::uint16_t port, std::uint8_t value) override {
    lastPort = port;
    lastValue = value;
  }
  int lastPort = -1;
  int lastValue = -1;

 private:
  std::uint8_t tag_;
};

// Claims across the port space's internal pages, over one another, at its top
// and given back: each port answers for the device that claimed it last.
TEST(PortBus, EachPortAnswersForItsLastClaim) {
  PortBus bus;
  TaggedDevice a(0x10), b(0x20), c(0x30);
  bus.attach(0x2F0, 0x31F, &a);
  bus.attach(0x300, 0x303, &b);
  bus.attach(0xFFFE, 0xFFFF, &c);
  bus.detach(0x31E, 0x31F);

  // The tag of the device that answers, 0 for none (a floating bus).
  struct Case {
    std::uint16_t port;
    std::uint8_t tag;
  };
  const Case cases[] = {{0x2EF, 0},     {0x2F0, 0x10},  {0x2FF, 0x10}, {0x300, 0x20}, {0x303, 0x20},
                        {0x304, 0x10},  {0x31D, 0x10},  {0x31E, 0},    {0x3FF, 0},    {0xFFFD, 0},
                        {0xFFFE, 0x30}, {0xFFFF, 0x30}, {0x0000, 0}};
  for (const Case& k : cases) {
    const int expected = k.tag ? k.tag ^ (k.port & 0xFF) : 0xFF;
    EXPECT_EQ(bus.in8(k.port), expected) << std::hex << k.port;
  }
  bus.out8(0x301, 0x5A);
  EXPECT_EQ(b.lastPort, 0x301);
  EXPECT_EQ(a.lastPort, -1);
  bus.out8(0x31E, 0x77);  // given back: nobody hears it
  EXPECT_EQ(a.lastPort, -1);

  // A word where only the high port is claimed reads 0xFF in its low byte.
  EXPECT_EQ(bus.in16(0x2EF), 0xFF | (a.in8(0x2F0) << 8));
  EXPECT_EQ(bus.in16(0x31E), 0xFFFF);
  EXPECT_EQ(bus.in16(0x302), b.in8(0x302) | (b.in8(0x303) << 8));
}

}  // namespace
}  // namespace platform
