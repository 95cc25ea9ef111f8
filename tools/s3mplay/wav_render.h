// Renders the playing song into a WAV file in emulated time, at the card's
// own output rate or resampled to another.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/machine.h"

namespace replaytool {

// The song must be loaded and not yet started. Without `seconds` the render
// ends when the song wraps (or stops on a speed of 0), at most after an hour.
// Without `rateHz` the file runs at the card's rate (rounded to whole hertz);
// with it the card's sound is resampled from its exact rate (libsoxr, high
// quality). A render cut short (the machine stopped, or a song standing still
// for ten minutes of emulated time) still finishes the file with what was
// made. Returns the seconds rendered; throws StalledSong after finishing the
// file of a song that stood still.
struct StalledSong : std::runtime_error {
  using std::runtime_error::runtime_error;
};
double renderWav(platform::Machine& machine, const std::filesystem::path& out,
                 std::optional<double> seconds, std::optional<int> rateHz);

}  // namespace replaytool
