// A machine with the sound card at 220h, bound for handlers, whose output (the
// chip's own sum) is kept for the test to listen to; register access as a
// driver does it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_binding.h"

namespace platform::test {

constexpr std::uint16_t cardBase = 0x220;

struct Stereo {
  std::vector<std::int16_t> left, right;
  std::size_t size() const { return left.size(); }
};

// Register access as a driver does it, on the card of a machine (set with
// usePortsOf before the first access).
class CardPorts {
 public:
  void usePortsOf(Machine& machine) { ports_ = &machine; }

  void out8(std::uint16_t offset, std::uint8_t value);
  std::uint8_t in8(std::uint16_t offset);
  void selectVoice(int voice);
  void write8(std::uint8_t reg, std::uint8_t value);
  void write16(std::uint8_t reg, std::uint16_t value);
  std::uint8_t read8(std::uint8_t reg);
  std::uint16_t read16(std::uint8_t reg);
  // Location registers from a byte address (and 9-bit fraction).
  void setLocation(std::uint8_t highRegister, std::uint32_t address, std::uint32_t fraction = 0);
  std::uint32_t position();  // the selected voice's current location, 20.9
  void poke(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
  std::uint8_t peek(std::uint32_t address);

  // The usual start: reset, N voices, every voice stopped, latches for DMA 1
  // and IRQ 5, out of reset with DAC and interrupts on, line out on.
  void initialise(int voices = 14);
  // A running voice at full volume on pan `pan` playing bytes at `address`,
  // looping over [loopStart, end) when `loop` (voice control bits).
  void startVoice(int voice, std::uint32_t address, std::uint32_t end, std::uint32_t loopStart,
                  std::uint8_t control, std::uint16_t frequency, std::uint8_t pan = 0,
                  std::uint16_t volume = 0xFFF0);

 private:
  Machine* ports_ = nullptr;
};

class CardTest : public ::testing::Test, public CardPorts {
 protected:
  CardTest();
  ~CardTest() override;

  Machine& machine() { return *machine_; }
  Gf1& card() { return machine_->gf1(); }

  // The next `frames` output frames, rendered by moving the clock to them.
  Stereo listen(std::int64_t frames);
  // Moves the clock to the start of frame `frame`.
  void advanceToFrame(std::int64_t frame);

  std::unique_ptr<Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
  std::vector<std::int16_t> heard_;  // interleaved, from the last listen on
  std::vector<double> rates_;
};

}  // namespace platform::test
