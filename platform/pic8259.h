// 8259A programmable interrupt controllers, the AT's cascaded pair.
//
//   20h  W  ICW1 (bit 4 set) or OCW2 / OCW3     R  IRR or ISR (as OCW3 chose)
//   21h  W  ICW2..ICW4 during initialisation, else OCW1 (mask)   R  IMR
//   A0h / A1h  the same for the slave, whose INT drives the master's IR2
//
// OCW2: 20h = non-specific EOI, 60h | n = specific EOI of level n, A0h / E0h |
// n rotate on EOI, C0h | n set the lowest priority. OCW3: 0Ah reads IRR,
// 0Bh reads ISR. Inputs are edge triggered (the AT wiring): a rising edge sets
// the request bit, which stays until the processor acknowledges it.
// Fully nested mode: a request is delivered only above every level in
// service. The processor's vectors are ICW2's base plus the level.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/cpu.h"
#include "platform/device_log.h"
#include "platform/port_bus.h"

namespace platform {

class Pic8259 : public PortDevice, public InterruptController {
 public:
  Pic8259();

  void reset();
  void attach(PortBus& bus);

  // Called whenever INTR may have risen: the machine binds the processor.
  void setInterruptListener(std::function<void()> listener) { listener_ = std::move(listener); }
  // Where raised and lowered lines, acknowledges, end-of-interrupts and
  // programming are told, if anywhere.
  void setLog(DeviceLog* log) { log_ = log; }

  // The level of input line irq (0..15) now.
  void setIrq(int irq, bool level);

  std::uint8_t mask(int chip) const { return chips_[chip].imr; }
  std::uint8_t inService(int chip) const { return chips_[chip].isr; }
  std::uint8_t requests(int chip) const { return chips_[chip].irr; }

  // InterruptController
  bool interruptPending() const override;
  int acknowledge() override;

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;

 private:
  struct Chip {
    std::uint8_t irr = 0, isr = 0, imr = 0xFF;
    std::uint8_t lines = 0;  // input levels, for edge detection
    std::uint8_t vectorBase = 0;
    std::uint8_t lowest = 7;  // lowest-priority level; rotation moves it
    int initStep = 0;         // 0: operating; 2..4: expecting ICW2..ICW4
    bool needIcw4 = false, single = false, autoEoi = false, readIsr = false;
  };

  static int highest(const Chip& chip, std::uint8_t bits);
  static bool deliverable(const Chip& chip, int level);
  static int pendingLevel(const Chip& chip);
  void command(Chip& chip, std::uint8_t value);
  void logWrite(const Chip& chip, bool dataPort, std::uint8_t value) const;
  void data(Chip& chip, std::uint8_t value);
  void endOfInterrupt(Chip& chip, int level, bool rotate);
  void cascade();
  void notify();

  std::array<Chip, 2> chips_;  // master, slave
  std::function<void()> listener_;
  DeviceLog* log_ = nullptr;
};

}  // namespace platform
