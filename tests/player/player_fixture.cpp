/*
 * Gives each player test a temporary folder, a machine bound to the player's port calls, and a
 * decoder for packed patterns. Player state is reset only on construction and destruction, so a
 * second startMachine keeps it. Loading starts a default machine if there is none; reading the
 * port log destroys the machine.
 */
#include "tests/player/player_fixture.h"

#include <fstream>
#include <random>

#include "player/card.h"
#include "player/module_player.h"
#include "player/player_state.h"

namespace test {

std::vector<PackedRow> decodePackedPattern(const std::uint8_t* pattern, std::size_t* bytes) {
  std::vector<PackedRow> rows;
  const std::uint8_t* at = pattern;
  for (int r = 0; r < rowsPerPattern; ++r) {
    PackedRow row;
    // A zero byte ends the row, so an empty row takes one byte and an empty pattern takes
    // rowsPerPattern bytes. Optional fields follow in fixed order: note and instrument, command,
    // volume.
    while (const std::uint8_t what = *at++) {
      PackedCell cell{what & cellChannelMask};
      if (what & cellHasNote) {
        cell.note = *at++;
        cell.instrument = *at++;
      }
      if (what & cellHasCommand) {
        const std::uint8_t command = *at++;
        cell.command = command & 0x7F;
        // Without the flag no parameter byte is stored, and the cell keeps parameter 0.
        if (command & commandHasParameter) cell.parameter = *at++;
      }
      if (what & cellHasVolume) cell.volume = *at++;
      row.push_back(cell);
    }
    rows.push_back(row);
  }
  if (bytes) *bytes = static_cast<std::size_t>(at - pattern);
  return rows;
}

PlayerTest::PlayerTest() {
  std::random_device seed;
  dataDir_ = std::filesystem::temp_directory_path() /
             ("player-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
  std::filesystem::create_directories(dataDir_);
  // The log sits beside the data folder, not in it, so the destructor removes it separately.
  logPath_ = dataDir_.string() + ".ports";
  resetPlayerState();
}

PlayerTest::~PlayerTest() {
  binding_.reset();
  machine_.reset();
  resetPlayerState();
  std::error_code ignored;
  std::filesystem::remove_all(dataDir_, ignored);
  std::filesystem::remove(logPath_, ignored);
}

void PlayerTest::startMachine(std::optional<std::string> ultrasnd, bool logPorts,
                              bool mixOnOwnThread) {
  // The binding refers to the machine, so it goes first.
  binding_.reset();
  machine_.reset();
  platform::Machine::Config config;
  config.dos.dataDir = dataDir_;
  config.dos.ultrasnd = std::move(ultrasnd);
  if (logPorts) config.portLogPath = logPath_.string();
  config.mixOnOwnThread = mixOnOwnThread;
  machine_ = std::make_unique<platform::Machine>(config);
  binding_ = std::make_unique<pc::MachineBinding>(*machine_);
}

void PlayerTest::writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(dataDir_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::uint8_t PlayerTest::loadBytes(const std::vector<std::uint8_t>& bytes, std::uint8_t dmaUpload) {
  // For another ULTRASND or a port log, call startMachine before this.
  if (!machine_) startMachine();
  writeFile("song.s3m", bytes);
  setCardIrq(ultrasndIrq());
  setCardDma(ultrasndDma());
  setCardPort(ultrasndPort());
  return loadModule("song.s3m", 0, dmaUpload);
}

void PlayerTest::restartPortLog() {
  // The argument below is built before setLog runs, so the old log must let go of the file first.
  machine_->bus().setLog(nullptr);
  machine_->bus().setLog(std::make_unique<platform::PortLog>(logPath_.string()));
}

std::vector<std::string> PlayerTest::portLog() {
  binding_.reset();
  machine_.reset();  // flushes the log
  std::vector<std::string> lines;
  std::ifstream in(logPath_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace test
