// The scene lab's state folder: the screen, the work buffers, the DAC and the
// show's variables (its palette, wave tables and scalar words), as the show
// holds them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "state/show_state.h"
#include "screen/primitives.h"

namespace lab {

// A state folder or script that cannot be used; the tool exits with 1.
struct BadFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LabState {
  std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(bufferBytes);
  std::vector<std::uint8_t> back = std::vector<std::uint8_t>(bufferBytes);
  std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(bufferBytes);
  std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(bufferBytes);
  std::array<std::uint8_t, sizeof(Palette)> dac{};
  // All of the show's variables, zero at program start. The folder holds all
  // of them but those the show rebuilds before every use (rippleOffsets) and
  // the packed files' result byte: reading a folder leaves those zero.
  ShowVariables vars{};
};

LabState readState(const std::filesystem::path& folder);
// Creates the folder if needed. `frames` goes into vars.json when given.
void writeState(const LabState& state, const std::filesystem::path& folder,
                std::optional<int> frames);

}  // namespace lab
