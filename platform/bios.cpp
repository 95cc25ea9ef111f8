/*
 * Emulates the BIOS's default hardware interrupt handlers and the set-up its power-on leaves
 * behind. The handlers take no arguments, so each finds its machine through servedMachine(): the
 * thread's innermost InterruptingMachine if one is open, else the bound machine. biosPowerOn
 * programs the timer and both interrupt controllers, installs these handlers as vectors and seeds
 * the tick count that biosTimerInterrupt then advances.
 */
#include "platform/bios.h"

#include <array>
#include <atomic>
#include <stdexcept>

namespace platform {

namespace {
constexpr std::uint8_t endOfInterrupt = 0x20;

thread_local const BiosMachine* interrupting = nullptr;
std::atomic<const BiosMachine*> bound{nullptr};

const BiosMachine& servedMachine() {
  if (interrupting) return *interrupting;
  const BiosMachine* machine = bound.load();
  // With neither pointer set there is no memory or port to work on, so an interrupt taken then
  // ends in this exception.
  if (!machine) throw std::logic_error("the show runs without a machine bound");
  return *machine;
}

// Low word first: 1573040 (0x1800B0) lies in memory as 0x00B0, then 0x0018.
std::uint32_t read32(const Memory& memory, std::uint32_t at) {
  return memory.read16(at) | (static_cast<std::uint32_t>(memory.read16(at + 2)) << 16);
}

void write32(Memory& memory, std::uint32_t at, std::uint32_t value) {
  memory.write16(at, static_cast<std::uint16_t>(value));
  memory.write16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
}  // namespace

void bindBiosMachine(const BiosMachine* machine) {
  bound.store(machine);
}

// The pointer in force is saved before it is replaced, so guards can nest; they must end in
// reverse order, and the machine must outlive its guard.
InterruptingMachine::InterruptingMachine(const BiosMachine& machine) : previous_(interrupting) {
  interrupting = &machine;
}

InterruptingMachine::~InterruptingMachine() {
  interrupting = previous_;
}

void biosTimerInterrupt() {
  const BiosMachine& machine = servedMachine();
  Memory& memory = machine.memory;
  std::uint32_t ticks = read32(memory, biosTickCountAddress) + 1;
  // A count of 1573039 becomes 1573040 here, so 0 is stored and the midnight flag set.
  if (ticks >= biosTicksPerDay) {
    ticks = 0;
    memory.write8(biosMidnightFlagAddress, 1);
  }
  write32(memory, biosTickCountAddress, ticks);
  // The hook runs before the end of interrupt, so the master still holds back further timer ticks
  // meanwhile.
  if (machine.cpu.vector(0x1C)) machine.cpu.callVector(0x1C);
  machine.out8(0x20, endOfInterrupt);
}

void biosMasterInterrupt() {
  servedMachine().out8(0x20, endOfInterrupt);
}

void biosSlaveInterrupt() {
  const BiosMachine& machine = servedMachine();
  // A slave request also occupies the master's cascade line, so both controllers need the command.
  machine.out8(0xA0, endOfInterrupt);
  machine.out8(0x20, endOfInterrupt);
}

void biosRedirectInterrupt() {
  const BiosMachine& machine = servedMachine();
  machine.out8(0xA0, endOfInterrupt);
  // IRQ 9 took over the XT's IRQ 2 line: its handlers hook INT 0Ah, whose
  // default ends the interrupt at the master.
  machine.cpu.callVector(0x0A);
}

void biosPowerOn(const BiosMachine& machine, Pit8253& pit, Pic8259& pic, const TimeOfDay& now) {
  // The timer first: the controllers' initialisation then forgets the edge
  // its output made, so the first tick comes a full period after power-on.
  pit.out8(0x43, 0x36);
  // Low byte, then high byte; the 8253 counts a zero as 65536.
  pit.out8(0x40, 0x00);
  pit.out8(0x40, 0x00);

  for (const auto [port, vectorBase, cascade] : {std::array<std::uint16_t, 3>{0x20, 0x08, 0x04},
                                                 std::array<std::uint16_t, 3>{0xA0, 0x70, 0x02}}) {
    pic.out8(port, 0x11);  // edge triggered, cascaded, ICW4 follows
    pic.out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(vectorBase));
    pic.out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(cascade));
    pic.out8(static_cast<std::uint16_t>(port + 1), 0x01);  // 8086 mode
  }
  pic.out8(0x21, 0xB8);  // IRQ 0, 1, 2 and 6 open
  pic.out8(0xA1, 0xBD);  // IRQ 9 and 14 open

  Cpu& cpu = machine.cpu;
  cpu.setVector(0x08, biosTimerInterrupt);
  for (std::uint8_t v = 0x09; v <= 0x0F; ++v) cpu.setVector(v, biosMasterInterrupt);
  for (std::uint8_t v = 0x70; v <= 0x77; ++v) cpu.setVector(v, biosSlaveInterrupt);
  // Must follow the loop, which also fills 0x71.
  cpu.setVector(0x71, biosRedirectInterrupt);

  // 01:00:00.50 gives 360050. Multiplying by the timer's rate before dividing keeps the fraction
  // of a tick until the final truncation.
  const std::int64_t hundredths =
      ((now.hours * 60 + now.minutes) * 60 + now.seconds) * 100 + now.hundredths;
  write32(machine.memory, biosTickCountAddress,
          static_cast<std::uint32_t>(hundredths * pitInputHz / (100 * 65536)));
  machine.memory.write8(biosMidnightFlagAddress, 0);
}

}  // namespace platform
