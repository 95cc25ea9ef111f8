// A small packed song under the name the show opens, for tests that run the
// whole main sequence.
#pragma once

#include <filesystem>

namespace test {

enum class SongNotes { loud, silent };

// Writes "vorlek2.s3m" into dataDir: one pattern with notes on a looped
// sample in channels 0..7 (or no notes at all), packed as the show's data
// files are.
void writeShowSong(const std::filesystem::path& dataDir, SongNotes notes = SongNotes::loud);

}  // namespace test
