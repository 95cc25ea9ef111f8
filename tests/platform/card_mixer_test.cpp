// The card mixed on a thread of its own hands the sink the same frames, in
// the same pieces, as the card that mixes itself, whatever order the
// register selects, writes, reads and moments come in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform::test {
namespace {

constexpr std::uint16_t base = 0x220;

struct Piece {
  std::vector<std::int16_t> stereo;
  double rateHz;
  Time end;
  bool operator==(const Piece&) const = default;
};

// Register access as a driver does it, and the clock moved by the test.
class Driver {
 public:
  explicit Driver(Machine& machine) : m_(machine) {}

  void out8(std::uint16_t offset, std::uint8_t value) {
    m_.out8(static_cast<std::uint16_t>(base + offset), value);
  }
  std::uint8_t in8(std::uint16_t offset) {
    return m_.in8(static_cast<std::uint16_t>(base + offset));
  }
  void select(std::uint8_t reg) { out8(0x103, reg); }
  void write8(std::uint8_t reg, std::uint8_t value) {
    select(reg);
    out8(0x105, value);
  }
  void write16(std::uint8_t reg, std::uint16_t value) {
    select(reg);
    m_.out16(base + 0x104, value);
  }
  void location(std::uint8_t high, std::uint32_t address) {
    write16(high, static_cast<std::uint16_t>(address >> 7 & 0x1FFF));
    write16(static_cast<std::uint8_t>(high + 1), static_cast<std::uint16_t>((address & 0x7F) << 9));
  }
  void wait(double milliseconds) {
    m_.waitUntil(m_.clock().now() + static_cast<Time>(milliseconds * psPerMillisecond));
  }

 private:
  Machine& m_;
};

// The same accesses on a machine that mixes on its own thread or not.
std::vector<Piece> play(bool ownThread) {
  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  config.mixOnOwnThread = ownThread;
  Machine machine(config);
  std::vector<Piece> pieces;
  {
    std::lock_guard lock(machine.busLock());
    machine.setAudioSink([&](const std::int16_t* stereo, std::size_t frames, double rate) {
      pieces.push_back(Piece{{stereo, stereo + 2 * frames}, rate, machine.audioEnd()});
    });
  }
  Driver d(machine);
  d.write8(0x4C, 0);
  d.write8(0x4C, 1);
  d.write8(0x0E, (14 - 1) | 0xC0);
  d.out8(0x000, 0x08);  // line out on
  d.write8(0x4C, 7);
  // A ramp in card memory, poked byte by byte.
  for (std::uint32_t a = 0; a < 256; ++a) {
    d.write16(0x43, static_cast<std::uint16_t>(a));
    d.write8(0x44, 0);
    d.out8(0x107, static_cast<std::uint8_t>(a * 7));
  }
  for (int voice = 0; voice < 2; ++voice) {
    d.out8(0x102, static_cast<std::uint8_t>(voice));
    d.location(0x0A, 0);
    d.location(0x02, 16);
    d.location(0x04, 200);
    d.write16(0x09, 0xE000);
    d.write8(0x0C, static_cast<std::uint8_t>(voice * 15));
    d.write16(0x01, static_cast<std::uint16_t>(0x0400 + 0x180 * voice));
    d.write8(0x00, 0x08);  // looping, running
  }
  d.wait(5);

  // A select whose write comes a moment later.
  d.out8(0x102, 0);
  d.select(0x09);
  d.wait(1.5);
  machine.out16(base + 0x104, 0x9000);
  d.wait(3);
  // Two selects in a row, the second one written.
  d.select(0x0C);
  d.select(0x01);
  machine.out16(base + 0x104, 0x0300);
  d.wait(3);
  // A select that a read follows, then a write without a select of its own.
  d.select(0x8A);
  d.in8(0x105);
  d.out8(0x105, 0x00);
  d.wait(3);
  // A select, then a write elsewhere before the data port.
  d.out8(0x102, 1);
  d.select(0x0C);
  d.out8(0x102, 1);
  d.out8(0x105, 0x04);
  d.wait(3);
  // A select left standing at the end.
  d.select(0x0D);
  d.wait(2);
  {
    std::lock_guard lock(machine.busLock());
    machine.setAudioSink(nullptr);
  }
  return pieces;
}

TEST(CardMixer, SelectsWritesAndReadsInAnyOrderGiveTheSamePieces) {
  const std::vector<Piece> own = play(false);
  const std::vector<Piece> apart = play(true);
  ASSERT_GT(own.size(), 5u);
  ASSERT_EQ(apart.size(), own.size());
  for (std::size_t n = 0; n < own.size(); ++n) ASSERT_EQ(apart[n], own[n]) << "piece " << n;
  // The voices did sound.
  bool heard = false;
  for (const Piece& p : own) {
    for (const std::int16_t s : p.stereo) heard = heard || s != 0;
  }
  EXPECT_TRUE(heard);
}

}  // namespace
}  // namespace platform::test
