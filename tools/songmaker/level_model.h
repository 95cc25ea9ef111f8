// What the show's scenes will read from the song: the replay's channel
// levels (0..64), order and row, modelled at the card timer's 1250 interrupts
// a second and sampled once per display frame. It follows the replay's rules
// for the level (set to the volume at the card update after a tick that
// changed it or restarted the voice, down by one every 16 interrupts) and for
// the volume effects the score uses: volume column, volume slides, retrigger,
// tremolo, note cut, note delay.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/songmaker/song.h"

namespace songmaker {

constexpr double displayHz = 70.086;
constexpr int modelChannels = 16;

struct LevelFrame {
  int order;  // the order position the show reads (currentOrder)
  int row;    // currentRow
  std::array<int, modelChannels> level;
};

// One frame per display refresh from the start until the song first wraps.
std::vector<LevelFrame> modelLevels(const Song& song);

}  // namespace songmaker
