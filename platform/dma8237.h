// 8237A DMA controllers, the AT's pair, with the page registers.
//
//   00h..07h  channel 0..3 address (even) and count (odd), low then high byte
//             by the flip-flop         C0h..CEh  the same for channels 4..7,
//             at even ports (C0h, C2h = channel 4; C4h, C6h = 5; ...)
//   08h / D0h R status: bits 0-3 terminal count (cleared by the read), 4-7 request
//             W command: bit 2 disables the controller
//   09h / D2h W request   0Ah / D4h W single mask: bit 2 set / clear, bits 1-0 channel
//   0Bh / D6h W mode: bits 7-6 demand/single/block/cascade, bit 5 decrement,
//             bit 4 auto-initialise, bits 3-2 verify/write (to memory)/read (from memory)
//   0Ch / D8h W clear flip-flop   0Dh / DAh W master clear   0Eh / DCh W clear masks
//   0Fh / DEh W all mask bits
//   80h..8Fh  page registers: channel 0 87h, 1 83h, 2 81h, 3 82h, 5 8Bh, 6 89h, 7 8Ah
//
// A count register value c moves c + 1 units. Channels 0-3 move bytes from
// page << 16 | address; channels 4-7 move words from (page & FEh) << 16 |
// address << 1; the address wraps within its 64 KiB or 128 KiB block and the
// page never changes. Channel 4 is the cascade from the first controller.
// A transfer takes time: one unit per dmaUnitTimeUs, or slower when the device
// asks for its data more slowly; the data moves as the time passes. At terminal
// count the channel's status bit is set and the channel masks itself, unless
// it auto-initialises.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/port_bus.h"

namespace platform {

constexpr Time dmaUnitTimeUs = 1;

class Dma8237 : public PortDevice {
 public:
  // The device side of one channel. Units come in runs, as they lie in
  // memory: bytes, or little-endian words on channels 4..7.
  struct Device {
    // A read transfer: memory to device.
    std::function<void(const std::uint8_t* data, std::size_t units)> fromMemory;
    // A write transfer: the device fills the units, which then land in memory.
    std::function<void(std::uint8_t* data, std::size_t units)> toMemory;
    std::function<void()> terminalCount;
  };

  Dma8237(Memory& memory, Clock& clock);
  ~Dma8237() override;
  Dma8237(const Dma8237&) = delete;
  Dma8237& operator=(const Dma8237&) = delete;

  void reset();
  void attach(PortBus& bus);
  void connect(int channel, Device device);

  // The channel's DREQ line: the device wants a unit every unitPeriod (at most
  // as fast as the bus allows).
  void setRequest(int channel, bool active, Time unitPeriod = 0);
  // When the transfer running on the channel reaches terminal count; -1 if
  // none runs.
  Time completionTime(int channel) const;

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  Time readyTime(std::uint16_t port, Time now) override;

 private:
  struct Channel {
    std::uint16_t baseAddress = 0, address = 0, baseCount = 0, count = 0;
    std::uint8_t mode = 0;
    bool masked = true;
    bool request = false, softwareRequest = false;
    Time devicePeriod = 0;
    bool active = false;
    Time start = 0;  // when the next unit's time began
    Clock::EventId event = 0;
    Device device;
  };
  struct Controller {
    bool flipFlop = false;
    std::uint8_t command = 0;
    std::uint8_t status = 0;  // terminal-count bits
  };

  static int controllerOf(std::uint16_t port);
  static int registerOf(std::uint16_t port);
  static int pagePortOf(int channel);
  Time unitPeriod(const Channel& c) const;
  bool ready(int channel) const;
  void update(int channel);
  void settle(int channel);
  void settleAll();
  void moveUnits(int channel, std::int64_t units);
  void complete(int channel);
  void writeRegister(int controller, int reg, std::uint8_t value);
  std::uint8_t readRegister(int controller, int reg);

  Memory& memory_;
  Clock& clock_;
  std::array<Channel, 8> channels_;
  std::array<Controller, 2> controllers_;
  std::array<std::uint8_t, 16> pages_{};
};

}  // namespace platform
