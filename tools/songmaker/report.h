// Text reports on a made song: its vital figures, and the modelled channel
// levels per section (mean, peak, and how often they pass the thresholds the
// scenes test).
#pragma once

#include <string>
#include <vector>

#include "tools/songmaker/level_model.h"
#include "tools/songmaker/song.h"

namespace songmaker {

struct ChannelStats {
  double mean = 0;
  int peak = 0;
  // Shares of the frames (0..1) with the level above 1, 28, 32 and 54, and at 64.
  double above1 = 0, above28 = 0, above32 = 0, above54 = 0, at64 = 0;
};

// Statistics of channel `channel` over the frames whose order lies in [first, last].
ChannelStats statsFor(const std::vector<LevelFrame>& frames, int channel, int first, int last);

std::string summaryReport(const Song& song, std::size_t moduleBytes);
// One line per frame in demo-lab's script form: order row esc level0 .. level15.
std::string frameScript(const std::vector<LevelFrame>& frames);
std::string levelReport(const Song& song, const std::vector<LevelFrame>& frames);

}  // namespace songmaker
