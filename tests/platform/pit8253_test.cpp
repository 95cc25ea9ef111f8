/*
 * Runs a whole machine through simulated time and checks counter 0 of its timer, both by the
 * interrupts that reach vector 08h and by what port 0x40 reads back. Tests either leave the BIOS
 * handler in place and watch its tick count in memory, or install a handler of their own that
 * counts calls in a global. Those globals outlive a test, so each test that uses one resets it
 * before its handler can run.
 */
#include "platform/pit8253.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_binding.h"

namespace platform {
namespace {

Machine::Config quietMachine() {
  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  return config;
}

std::uint32_t biosTicks(Machine& m) {
  return m.memory().read16(biosTickCountAddress) |
         (static_cast<std::uint32_t>(m.memory().read16(biosTickCountAddress + 2)) << 16);
}

void setBiosTicks(Machine& m, std::uint32_t ticks) {
  m.memory().write16(biosTickCountAddress, static_cast<std::uint16_t>(ticks));
  m.memory().write16(biosTickCountAddress + 2, static_cast<std::uint16_t>(ticks >> 16));
}

TEST(Pit, PowerOnTicksTheBiosClock18Point2TimesASecond) {
  Machine machine(quietMachine());
  // The count starts from the time of day, 12:34:56.78.
  EXPECT_NEAR(biosTicks(machine) * 65536.0 / pitInputHz, 45296.78, 0.06);
  const std::uint32_t start = biosTicks(machine);
  machine.advanceTo(10 * psPerSecond);
  // 10 s * 1193182 / 65536 is 182.07, so 182 whole periods.
  EXPECT_EQ(biosTicks(machine) - start, 182u);
  EXPECT_EQ(machine.pic().inService(0), 0);  // the handler ended each interrupt
}

TEST(Pit, MidnightWrapsTheCountAndSetsTheFlag) {
  Machine machine(quietMachine());
  setBiosTicks(machine, biosTicksPerDay - 1);
  // One period lasts about 54.9 ms, so 60 ms holds exactly one tick.
  machine.advanceTo(60 * psPerMillisecond);
  EXPECT_EQ(biosTicks(machine), 0u);
  EXPECT_EQ(machine.memory().read8(biosMidnightFlagAddress), 1);
}

int fastTicks = 0;
InterruptHandler previous = nullptr;

// The player's PC-timer interrupt: every 55th one goes on to the BIOS.
void fastTimer() {
  // 55 * 1193 is 65615 clocks, close to the BIOS's own 65536. The chained handler ends the
  // interrupt itself, so only the other branch sends the EOI.
  if (++fastTicks % 55 == 0) {
    pc::chainTo(previous);
  } else {
    pc::outPort8(0x20, 0x20);
  }
}

TEST(Pit, Count1193InterruptsAbout1000Point15TimesASecond) {
  Machine machine(quietMachine());
  pc::MachineBinding binding(machine);
  fastTicks = 0;
  previous = machine.cpu().vector(0x08);
  machine.cpu().setVector(0x08, fastTimer);
  // Counter 0, low then high byte, mode 3; the count is 0x04A9 = 1193.
  machine.out8(0x43, 0x36);
  machine.out8(0x40, 0xA9);
  machine.out8(0x40, 0x04);
  const std::uint32_t start = biosTicks(machine);
  const Time from = machine.clock().now();
  machine.advanceTo(from + 20 * psPerSecond);
  // One interrupt more or less in 20 s shifts the mean by 0.05, just inside the tolerance.
  EXPECT_NEAR(fastTicks / 20.0, 1193182.0 / 1193, 0.06);
  EXPECT_EQ(biosTicks(machine) - start, static_cast<std::uint32_t>(fastTicks / 55));

  // Back to the standard rate.
  machine.cpu().setVector(0x08, previous);
  machine.out8(0x43, 0x36);
  // A count of 0 stands for 65536.
  machine.out8(0x40, 0);
  machine.out8(0x40, 0);
  const std::uint32_t slow = biosTicks(machine);
  machine.advanceTo(machine.clock().now() + 11 * psPerSecond);
  EXPECT_EQ(biosTicks(machine) - slow, 200u);
}

int oneShots = 0;
void countOneShot() {
  ++oneShots;
  pc::outPort8(0x20, 0x20);
}

TEST(Pit, ModeZeroInterruptsOnceAndCountsAreReadThroughTheLatch) {
  Machine machine(quietMachine());
  pc::MachineBinding binding(machine);
  oneShots = 0;
  machine.cpu().setVector(0x08, countOneShot);
  machine.out8(0x43, 0x30);  // counter 0, low then high, mode 0
  machine.out8(0x40, 0xF4);
  machine.out8(0x40, 0x01);  // 500
  const Time loaded = machine.clock().now();
  // The first clock loads the count, so 101 clocks leave 500 - 100 = 400.
  machine.advanceTo(loaded + pitTickTime(101));
  machine.out8(0x43, 0x00);  // latch
  const int low = machine.in8(0x40);
  const int high = machine.in8(0x40);
  EXPECT_EQ(low | (high << 8), 400);
  machine.advanceTo(loaded + pitTickTime(600));
  EXPECT_EQ(oneShots, 1);
  machine.advanceTo(loaded + 2 * psPerSecond);
  // Mode 0 does not reload, so no second interrupt follows however long it runs.
  EXPECT_EQ(oneShots, 1);
  machine.out8(0x43, 0xE2);                          // read-back: status of counter 0
  EXPECT_EQ(machine.in8(0x40), 0x80 | 0x30 | 0x00);  // output high, low/high, mode 0
}

TEST(Pit, RateGeneratorRunsAtItsCountAndTakesANewCountAtThePeriodEnd) {
  Machine machine(quietMachine());
  pc::MachineBinding binding(machine);
  oneShots = 0;
  machine.cpu().setVector(0x08, countOneShot);
  machine.out8(0x43, 0x34);  // mode 2
  machine.out8(0x40, 0xE8);
  machine.out8(0x40, 0x03);  // 1000
  const Time loaded = machine.clock().now();
  machine.advanceTo(loaded + pitTickTime(1000 * 10 + 300));
  EXPECT_EQ(oneShots, 10);
  machine.out8(0x43, 0x00);
  // Low byte first, in its own statement: the operands of | have no fixed order of evaluation.
  const int low = machine.in8(0x40);
  EXPECT_EQ(low | (machine.in8(0x40) << 8), 1000 - 299);
  machine.out8(0x40, 0xF4);
  machine.out8(0x40, 0x01);  // 500, from the next period on
  // The period under way still ends near clock 11000 (interrupt 11); two periods of 500 then bring
  // 12 and 13.
  machine.advanceTo(loaded + pitTickTime(11000 + 2 * 500 + 100));
  EXPECT_EQ(oneShots, 13);
}

}  // namespace
}  // namespace platform
