// The scene lab's state folder: the screen, the work buffers, the palette,
// the DAC, the wave tables and the scalar variables, as the show holds them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lab {

// A state folder or script that cannot be used; the tool exits with 1.
struct BadFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LabVars {
  std::uint16_t phase1 = 0;
  std::uint16_t phase2 = 0;
  std::uint16_t sceneChoice = 0;
  std::uint16_t randomLow = 0;
  std::uint16_t randomHigh = 0;
  std::uint32_t lcgSeed = 0;
  std::uint16_t squareShift = 0;
};

struct LabState {
  static constexpr std::size_t bufferBytes = 65536;
  static constexpr std::size_t waveEntries = 3003;

  std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(bufferBytes);
  std::vector<std::uint8_t> back = std::vector<std::uint8_t>(bufferBytes);
  std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(bufferBytes);
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(bufferBytes);
  std::array<std::uint8_t, 768> palette{};
  std::array<std::uint8_t, 768> dac{};
  std::array<std::int16_t, waveEntries> wave{};
  LabVars vars;
};

LabState readState(const std::filesystem::path& folder);
// Creates the folder if needed. `frames` goes into vars.json when given.
void writeState(const LabState& state, const std::filesystem::path& folder,
                std::optional<int> frames);

}  // namespace lab
