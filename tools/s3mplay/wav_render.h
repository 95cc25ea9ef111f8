// Renders the playing song into a WAV file in emulated time, at the card's
// own output rate.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/machine.h"

namespace replaytool {

// The song must be loaded and not yet started. Without `seconds` the render
// ends when the song wraps (or stops on a speed of 0), at most after an hour.
// Returns the seconds rendered.
double renderWav(platform::Machine& machine, const std::filesystem::path& out,
                 std::optional<double> seconds);

}  // namespace replaytool
