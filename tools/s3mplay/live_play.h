// Plays the song live on the host's sound device (or, without one, silently
// on the host's clock), with a status line: the song name, the order and row,
// and each channel's level. Keys from the terminal: left and right seek by
// order, space pauses, n ends this song for the next file, q ends them all.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "tools/s3mplay/terminal_keys.h"

namespace replaytool {

enum class LiveEnd {
  played,      // to its wrap or the seconds asked, or n was pressed
  quit,        // q was pressed, or a signal asks the program to end
  notPlayable  // the song could not be loaded
};

// The machine must run in real time and have nothing loaded; `load` loads
// the song once the clock runs (a DMA upload needs it) and says whether it
// can be played. `seconds` counts only the time not paused.
LiveEnd playLive(platform::Machine& machine, const std::function<bool()>& load,
                 std::optional<double> seconds, TerminalKeys& keys);

// One status line of the playing song.
std::string statusLine();

}  // namespace replaytool
