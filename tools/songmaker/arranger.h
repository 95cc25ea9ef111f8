// Turns a score into a song: synthesises its instruments, lays its sections'
// phrases into one 64-row pattern per order, and keeps each distinct pattern
// once.
#pragma once

#include <vector>

#include "tools/songmaker/score.h"
#include "tools/songmaker/song.h"

namespace songmaker {

// `solo`, when not empty, keeps only the cells of those channels (for
// measuring one part on its own); the timing stays the same.
Song arrange(const Score& score, const std::vector<int>& solo = {});

}  // namespace songmaker
