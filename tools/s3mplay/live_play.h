// Plays the song live on the host's sound device (or, without one, silently
// on the host's clock), with a status line: the song name, the order and row,
// and each channel's level.
#pragma once

#include <functional>
#include <optional>

#include "platform/machine.h"

namespace replaytool {

// The machine must run in real time and have nothing loaded; `load` loads
// the song once the clock runs (a DMA upload needs it) and says whether it
// can be played. Returns false when it could not.
bool playLive(platform::Machine& machine, const std::function<bool()>& load,
              std::optional<double> seconds);

// One status line of the playing song.
std::string statusLine();

}  // namespace replaytool
