// The card's sound handed over on a thread of its own, its line output run
// there: the sink hears the same frames at the same rates as from the card
// itself, whatever order the register selects, writes, reads and moments
// come in, and every frame up to the machine's settled moment once the
// machine drains it.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "tests/platform/card_fixture.h"
#include "tests/platform/heard_sound.h"

namespace platform::test {
namespace {

struct Played {
  HeardSound sound;
  std::size_t framesAtDrain = 0;
  std::size_t pieces = 0;
};

// The same accesses on a machine that mixes on its own thread or not.
Played play(bool ownThread, Gf1Sound sound = {}) {
  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  config.cardSound = sound;
  config.mixOnOwnThread = ownThread;
  Machine machine(config);
  Played played;
  {
    std::lock_guard lock(machine.busLock());
    machine.setAudioSink([&](const std::int16_t* stereo, std::size_t frames, double rate) {
      played.sound.add(stereo, frames, rate, machine.audioEnd());
      ++played.pieces;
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
  machine.drainAudio();
  played.framesAtDrain = played.sound.frames();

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
  return played;
}

#ifdef __linux__
// Asked to mix on a thread of its own with one processor to run on, the
// card mixes itself but hands its frames over as the mixer does: in pieces
// of its own, and all of them when drained.
TEST(CardMixer, OneProcessorMixesInlineAndDrainsAsTheMixerDoes) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const Played alone = play(true);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  const Played own = play(false);
  EXPECT_EQ(alone.framesAtDrain, own.framesAtDrain);
  EXPECT_EQ(alone.sound, own.sound);
  // Not a piece at every moment the clock settled at.
  EXPECT_LT(alone.pieces, own.pieces);
}
#endif

TEST(CardMixer, SelectsWritesAndReadsInAnyOrderGiveTheSameSound) {
  // The line output, and the chip's own sum at another gain.
  for (const Gf1Sound sound : {Gf1Sound{}, Gf1Sound{true, 2}}) {
    const Played own = play(false, sound);
    const Played apart = play(true, sound);
    ASSERT_GT(own.framesAtDrain, 200u);
    EXPECT_EQ(apart.framesAtDrain, own.framesAtDrain);
    ASSERT_EQ(apart.sound.frames(), own.sound.frames());
    for (std::size_t i = 0; i < own.sound.stereo.size(); ++i) {
      ASSERT_EQ(apart.sound.stereo[i], own.sound.stereo[i]) << "sample " << i;
    }
    EXPECT_EQ(apart.sound, own.sound);
    // The voices did sound.
    bool heard = false;
    for (const std::int16_t s : own.sound.stereo) heard = heard || s != 0;
    EXPECT_TRUE(heard);
  }
  // The two sounds differ: the line output was heard in one and not the other.
  EXPECT_NE(play(true).sound, play(true, Gf1Sound{true, 2}).sound);
}

}  // namespace
}  // namespace platform::test
