// The hardware as the show's code sees it, and no more than a DOS program
// has: port in/out, the interrupt flag and vectors, memory by segment, the
// BIOS video service and DOS.
//
// The show is written as a program for one PC, in plain procedures; these
// calls reach the machine that the host or a test bound for it
// (platform/pc_binding.h).
#pragma once

#include <cstdint>

#include "platform/cpu.h"
#include "platform/dos.h"

namespace pc {

std::uint8_t inPort8(std::uint16_t port);
void outPort8(std::uint16_t port, std::uint8_t value);
void outPort16(std::uint16_t port, std::uint16_t value);

void disableInterrupts();
void enableInterrupts();
// Interrupts disabled for the lifetime of the object: a cli with its sti.
class InterruptsMasked {
 public:
  InterruptsMasked() { disableInterrupts(); }
  ~InterruptsMasked() { enableInterrupts(); }
  InterruptsMasked(const InterruptsMasked&) = delete;
  InterruptsMasked& operator=(const InterruptsMasked&) = delete;
};
platform::InterruptHandler getVector(std::uint8_t number);
void setVector(std::uint8_t number, platform::InterruptHandler handler);
// Calls a saved handler as a far call with the flags pushed, as a chained
// interrupt handler does.
void chainTo(platform::InterruptHandler handler);

std::uint8_t* memoryAt(std::uint16_t segment, std::uint16_t offset = 0);
std::uint8_t* videoMemory();
void setVideoMode(std::uint8_t mode);

platform::Dos& dos();

}  // namespace pc
