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
#include "platform/pc_binding.h"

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

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest();
  ~PlayerTest() override;

  // A fresh machine; ULTRASND nullopt leaves the variable out.
  void startMachine(std::optional<std::string> ultrasnd = "220,1,1,5,5", bool logPorts = false,
                    bool mixOnOwnThread = false);
  void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
  // The demo's configuration from ULTRASND, then loadModule of the bytes.
  std::uint8_t loadBytes(const std::vector<std::uint8_t>& bytes, std::uint8_t dmaUpload = 1);
  // Starts the port log afresh, keeping the machine and the song.
  void restartPortLog();
  std::vector<std::string> portLog();
  platform::Machine& machine() { return *machine_; }
  // A byte of the card's memory.
  std::uint8_t cardByte(std::uint32_t address) { return machine_->gf1().memory()[address]; }

  std::filesystem::path dataDir_;
  std::filesystem::path logPath_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};

}  // namespace test
