#include "platform/dma8237.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/card_fixture.h"

namespace platform::test {
namespace {

constexpr std::uint32_t staging = 0x90000;  // 9000:0000
const Time cardUnit = periodTime(1, gf1DmaRateHz);

struct Ports {
  std::uint16_t address, count, page, status, mask, mode, flipFlop;
};

Ports portsOf(int channel) {
  static constexpr std::uint16_t pages[] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  const int c = channel & 3;
  if (channel < 4) {
    return {static_cast<std::uint16_t>(2 * c),
            static_cast<std::uint16_t>(2 * c + 1),
            pages[channel],
            0x08,
            0x0A,
            0x0B,
            0x0C};
  }
  return {static_cast<std::uint16_t>(0xC0 + 4 * c),
          static_cast<std::uint16_t>(0xC2 + 4 * c),
          pages[channel],
          0xD0,
          0xD4,
          0xD6,
          0xD8};
}

class DmaTest : public CardTest {
 protected:
  // The 8237 side of one transfer as a driver programs it; `count` is the
  // register value (count + 1 units move).
  void program(int channel, std::uint32_t physical, std::uint16_t count, std::uint8_t mode = 0x48) {
    const Ports p = portsOf(channel);
    const auto c = static_cast<std::uint8_t>(channel & 3);
    const auto address = static_cast<std::uint16_t>(channel < 4 ? physical : physical >> 1);
    machine().out8(p.mask, c | 4);
    machine().out8(p.flipFlop, 0);
    machine().out8(p.mode, mode | c);
    machine().out8(p.address, static_cast<std::uint8_t>(address));
    machine().out8(p.address, static_cast<std::uint8_t>(address >> 8));
    machine().out8(p.count, static_cast<std::uint8_t>(count));
    machine().out8(p.count, static_cast<std::uint8_t>(count >> 8));
    machine().out8(p.page, static_cast<std::uint8_t>(physical >> 16));
    machine().out8(p.mask, c);
  }
  // Polls the status port for the channel's terminal count; returns the reads.
  int waitTerminalCount(int channel) {
    const Ports p = portsOf(channel);
    for (int reads = 1; reads < 1000; ++reads) {
      if (machine().in8(p.status) & (1 << (channel & 3))) return reads;
    }
    return -1;
  }
  void stage(const std::vector<std::uint8_t>& bytes, std::uint32_t at = staging) {
    std::copy(bytes.begin(), bytes.end(), machine().memory().at(at));
  }
  std::vector<std::uint8_t> cardBytes(std::uint32_t at, std::size_t n) {
    return {card().memory().begin() + at, card().memory().begin() + at + n};
  }
};

std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t from = 0) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(from + i);
  return bytes;
}

TEST_F(DmaTest, BlockLandsConvertedAndSetsTheTerminalCount) {
  initialise();
  stage(counting(101));
  program(1, staging, 99);  // 100 bytes
  write16(0x42, 0x1000 >> 4);
  const Time start = machine().clock().now();
  write8(0x41, 0xA1);                  // enable, terminal-count interrupt, invert bit 7
  EXPECT_EQ(waitTerminalCount(1), 1);  // the wait costs one read
  EXPECT_EQ(machine().clock().now(), start + 100 * cardUnit);
  std::vector<std::uint8_t> expected = counting(100, 0x80);
  expected.push_back(0);  // byte 100 was not asked for
  EXPECT_EQ(cardBytes(0x1000, 101), expected);
  EXPECT_EQ(machine().in8(0x08) & 0x0F, 0);  // the read cleared it
  EXPECT_EQ(in8(0x006) & 0x80, 0x80);        // the card's own terminal count
  EXPECT_EQ(read8(0x41), 0xE1);
  EXPECT_EQ(read8(0x41), 0xA1);  // and reading acknowledged it
  EXPECT_EQ(in8(0x006) & 0x80, 0);
}

TEST_F(DmaTest, WithoutConversionTheBytesLandAsTheyAre) {
  initialise();
  stage(counting(16, 0x70));
  program(1, staging, 1);  // the warm-up's count: two bytes
  write16(0x42, 0);
  write8(0x41, 0x21);
  EXPECT_EQ(waitTerminalCount(1), 1);
  EXPECT_EQ(cardBytes(0, 3), (std::vector<std::uint8_t>{0x70, 0x71, 0}));
}

// Channels 5..7 move words; the card's start address is in the 16-bit form
// and the words land in the 256 KiB bank it names.
TEST_F(DmaTest, WordChannelMovesWordsIntoTheTranslatedBank) {
  initialise();
  out8(0x000, 0x0B);
  out8(0x00B, 3);  // DMA 5
  stage(counting(64));
  program(5, staging, 15);  // 16 words
  const std::uint32_t card16 = (0x40100 & 0xC0000) | ((0x40100 & 0x3FFFF) >> 1);
  write16(0x42, static_cast<std::uint16_t>(card16 >> 4));
  write8(0x41, 0x01 | 0x04 | 0x20 | 0x40 | 0x80);  // 16-bit channel and data, inverted
  EXPECT_EQ(waitTerminalCount(5), 1);
  std::vector<std::uint8_t> expected = counting(32);
  for (std::size_t i = 1; i < expected.size(); i += 2) expected[i] ^= 0x80;
  EXPECT_EQ(cardBytes(0x40100, 32), expected);
  EXPECT_EQ(card().memory()[0x40100 + 32], 0);
}

TEST_F(DmaTest, MaskingStopsATransferAndUnmaskingGoesOn) {
  initialise();
  stage(counting(200));
  program(3, staging, 199);
  out8(0x000, 0x0B);
  out8(0x00B, 2);  // DMA 3
  write16(0x42, 0x2000 >> 4);
  const Time start = machine().clock().now();
  write8(0x41, 0x21);
  machine().advanceTo(start + 50 * cardUnit + cardUnit / 2);
  machine().out8(0x0A, 4 | 3);
  const auto partial = cardBytes(0x2000, 60);
  EXPECT_EQ(std::count(partial.begin(), partial.end(), 0), 11);  // 50 moved (byte 0 is 0)
  machine().advanceTo(start + 1000 * cardUnit);
  EXPECT_EQ(machine().in8(0x08) & 0x08, 0);
  machine().out8(0x0A, 3);
  EXPECT_EQ(waitTerminalCount(3), 1);
  EXPECT_EQ(cardBytes(0x2000, 200), counting(200));
}

TEST_F(DmaTest, EightBitAddressWrapsInsideItsPage) {
  initialise();
  machine().memory().write8(0x1FFFE, 1);
  machine().memory().write8(0x1FFFF, 2);
  machine().memory().write8(0x10000, 3);
  machine().memory().write8(0x20000, 9);
  program(1, 0x1FFFE, 2);
  write16(0x42, 0);
  write8(0x41, 0x21);
  waitTerminalCount(1);
  EXPECT_EQ(cardBytes(0, 3), (std::vector<std::uint8_t>{1, 2, 3}));
}

// Transfers that do not read plain memory upwards: downwards, from above the
// first MiB (nothing answers: FFh), and from the card into memory.
TEST_F(DmaTest, DownwardsAbsentAndCardToMemoryTransfers) {
  initialise();
  stage(counting(8, 1));
  program(1, staging + 7, 7, 0x48 | 0x20);  // decrement
  write16(0x42, 0);
  write8(0x41, 0x21);
  waitTerminalCount(1);
  EXPECT_EQ(cardBytes(0, 8), (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));

  program(1, 0x1F0000, 599);  // page 1Fh: no memory there; more than one run of FFh
  write16(0x42, 0x1000 >> 4);
  write8(0x41, 0x21);
  waitTerminalCount(1);
  EXPECT_EQ(cardBytes(0x1000, 601), [] {
    std::vector<std::uint8_t> expected(600, 0xFF);
    expected.push_back(0);
    return expected;
  }());

  poke(0x3000, counting(20, 0x40));
  program(1, staging, 19, 0x44);  // write: device to memory
  write16(0x42, 0x3000 >> 4);
  write8(0x41, 0x23);
  waitTerminalCount(1);
  const std::uint8_t* landed = machine().memory().at(staging);
  EXPECT_EQ(std::vector<std::uint8_t>(landed, landed + 20), counting(20, 0x40));
}

TEST_F(DmaTest, PollingDmaControlWaitsForTheTransferToo) {
  initialise();
  stage(counting(32));
  program(1, staging, 31);
  write16(0x42, 0);
  write8(0x41, 0x21);
  out8(0x103, 0x41);
  EXPECT_EQ(in8(0x105) & 0x40, 0x40);  // one read: the transfer is done by then
  EXPECT_EQ(cardBytes(0, 32), counting(32));
}

std::vector<std::uint8_t>* tcSeen = nullptr;
void terminalCountInterrupt() {
  pc::outPort8(cardBase + 0x103, 0x41);
  tcSeen->push_back(pc::inPort8(cardBase + 0x105));
  pc::outPort8(0x20, 0x20);
}

TEST_F(DmaTest, TerminalCountInterruptsOnTheCardsLine) {
  initialise();
  std::vector<std::uint8_t> seen;
  tcSeen = &seen;
  machine().cpu().setVector(0x0D, terminalCountInterrupt);
  machine().out8(0x21, machine().in8(0x21) & ~0x20);
  stage(counting(8));
  program(1, staging, 7);
  write16(0x42, 0);
  write8(0x41, 0x21);
  machine().advanceTo(machine().clock().now() + 100 * cardUnit);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x61}));
  tcSeen = nullptr;
}

// In real time a wait with interrupts disabled holds the bus lock, so no clock
// thread could move time on: the wait moves it itself.
TEST(DmaRealTime, WaitWithInterruptsDisabledDoesNotStall) {
  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  config.realTime = true;
  Machine machine(config);
  machine.out8(cardBase, 0x0B);
  machine.out8(cardBase + 0xB, 1);
  machine.cpu().disableInterrupts();
  machine.out8(0x0A, 5);
  machine.out8(0x0B, 0x49);
  machine.out8(0x03, 3);
  machine.out8(0x03, 0);
  machine.out8(0x0A, 1);
  machine.out8(cardBase + 0x103, 0x41);
  machine.out8(cardBase + 0x105, 0x01);
  EXPECT_EQ(machine.in8(0x08) & 2, 2);
  machine.cpu().enableInterrupts();
  EXPECT_EQ(machine.clock().now(), 4 * cardUnit);
}

}  // namespace
}  // namespace platform::test
