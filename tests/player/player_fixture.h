// A machine for the player's tests: a data folder of its own, the DOS
// environment's ULTRASND, an optional port log, and the player's static
// state reset before each test (one player per process, as on the PC).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"

namespace test {

struct PackedCell {
  int channel;
  int note = -1, instrument = -1;  // -1: not stored
  int command = -1, parameter = 0;
  int volume = -1;
};
using PackedRow = std::vector<PackedCell>;

// The rows of a PackedPattern, and the number of bytes they took.
std::vector<PackedRow> decodePackedPattern(const std::uint8_t* pattern,
                                           std::size_t* bytes = nullptr);

// Stands in for the card's memory on its DRAM ports (registers 0x43 and 0x44,
// then B+0x107), so that programmed I/O and the fix-ups can be checked byte
// by byte. It knows nothing else of the card.
class TestDram : public platform::PortDevice {
 public:
  explicit TestDram(std::uint16_t base) : base_(base), bytes_(1 << 20, 0) {}
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  void out16(std::uint16_t port, std::uint16_t value) override;
  std::uint8_t at(std::uint32_t address) const { return bytes_[address & 0xFFFFF]; }

 private:
  std::uint16_t base_;
  std::uint8_t selected_ = 0;
  std::uint32_t address_ = 0;
  std::vector<std::uint8_t> bytes_;
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest();
  ~PlayerTest() override;

  // A fresh machine; ULTRASND nullopt leaves the variable out.
  void startMachine(std::optional<std::string> ultrasnd = "220,1,1,5,5", bool logPorts = false);
  void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // The demo's configuration from ULTRASND, then loadModule of the bytes.
  std::uint8_t loadBytes(const std::vector<std::uint8_t>& bytes, std::uint8_t dmaUpload = 1);
  // Starts the port log afresh, keeping the machine and the song.
  void restartPortLog();
  std::vector<std::string> portLog();
  platform::Machine& machine() { return *machine_; }
  // Attaches a TestDram at base port 0x220 of the current machine.
  TestDram& attachDram();

  std::filesystem::path dataDir_;
  std::filesystem::path logPath_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
  std::unique_ptr<TestDram> dram_;
};

}  // namespace test
