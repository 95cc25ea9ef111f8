// The BIOS's part of the machine: what its power-on self test leaves set up,
// and its default handlers for the hardware interrupts.
//
//   0040:006C  dword  timer ticks since midnight (18.2 a second)
//   0040:0070  byte   set when the tick count passes midnight (1573040 ticks)
//
// INT 08h counts the tick, calls INT 1Ch if a program hooked it, and ends the
// interrupt at the master 8259. The other hardware vectors (09h..0Fh,
// 70h..77h) only end the interrupt (at both controllers for IRQ 8..15), but
// for INT 71h: IRQ 9 ends at the slave and goes on to INT 0Ah, as an AT
// BIOS passes on what arrives on the bus's IRQ 2 line. These
// are the handlers a program finds and chains to. They reach the machine
// whose interrupt they serve: the one a device of which raised it on this
// thread, else the one bound for the show (pc::machine()).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/pic8259.h"
#include "platform/pit8253.h"

namespace platform {

// What the BIOS's code reaches of the machine it runs in: its memory, its
// processor, and its ports as the machine's own code writes them.
struct BiosMachine {
  Memory& memory;
  Cpu& cpu;
  std::function<void(std::uint16_t port, std::uint8_t value)> out8;
};

constexpr std::uint32_t biosTickCountAddress = 0x46C;
constexpr std::uint32_t biosMidnightFlagAddress = 0x470;
constexpr std::uint32_t biosTicksPerDay = 1'573'040;

// The 8259s as the BIOS programs them (vectors 08h and 70h, cascade on IRQ 2,
// timer, keyboard, cascade, floppy and disk unmasked), counter 0 of the 8253
// in mode 3 with count 65536, the tick count of the time of day, and the
// default handlers on the hardware vectors.
void biosPowerOn(const BiosMachine& machine, Pit8253& pit, Pic8259& pic, const TimeOfDay& now);

// The machine bound for the show, whose interrupts the handlers serve when
// no machine has opened an InterruptingMachine on this thread (null: none).
void bindBiosMachine(const BiosMachine* machine);

// While it lives, interrupts taken on this thread are this machine's: the
// machine opens one around the requests its devices raise, so that a machine
// that is not bound (a test's, a tool's second one) still ticks by itself.
class InterruptingMachine {
 public:
  explicit InterruptingMachine(const BiosMachine& machine);
  ~InterruptingMachine();
  InterruptingMachine(const InterruptingMachine&) = delete;
  InterruptingMachine& operator=(const InterruptingMachine&) = delete;

 private:
  const BiosMachine* previous_;
};

void biosTimerInterrupt();
void biosMasterInterrupt();
void biosSlaveInterrupt();
void biosRedirectInterrupt();

}  // namespace platform
