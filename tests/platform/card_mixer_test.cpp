// The card mixed on a thread of its own hands the sink the same frames, in
// the same pieces, as the card that mixes itself, whatever order the
// register selects, writes, reads and moments come in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "tests/platform/card_fixture.h"

namespace platform::test {
namespace {

struct Piece {
  std::vector<std::int16_t> stereo;
  double rateHz;
  Time end;
  bool operator==(const Piece&) const = default;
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
  CardPorts d;
  d.usePortsOf(machine);
  const auto wait = [&machine](double milliseconds) {
    machine.waitUntil(machine.clock().now() + static_cast<Time>(milliseconds * psPerMillisecond));
  };
  const auto selectRegister = [&d](std::uint8_t reg) { d.out8(0x103, reg); };
  const auto data16 = [&machine](std::uint16_t value) { machine.out16(cardBase + 0x104, value); };
  d.initialise();
  std::vector<std::uint8_t> ramp(256);
  for (std::size_t a = 0; a < ramp.size(); ++a) ramp[a] = static_cast<std::uint8_t>(a * 7);
  d.poke(0, ramp);
  d.startVoice(0, 0, 200, 16, 0x08, 0x0400, 0, 0xE000);
  d.startVoice(1, 0, 200, 16, 0x08, 0x0580, 15, 0xE000);
  wait(5);

  // A select whose write comes a moment later.
  d.selectVoice(0);
  selectRegister(0x09);
  wait(1.5);
  data16(0x9000);
  wait(3);
  // Two selects in a row, the second one written.
  selectRegister(0x0C);
  selectRegister(0x01);
  data16(0x0300);
  wait(3);
  // A select that a read follows, then a write without a select of its own.
  selectRegister(0x8A);
  d.in8(0x105);
  d.out8(0x105, 0x00);
  wait(3);
  // A select, then a write elsewhere before the data port.
  d.selectVoice(1);
  selectRegister(0x0C);
  d.selectVoice(1);
  d.out8(0x105, 0x04);
  wait(3);
  // A select left standing at the end.
  selectRegister(0x0D);
  wait(2);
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
