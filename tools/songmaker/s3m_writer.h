// Writes a Song as a Scream Tracker 3 module: the 96-byte header, orders,
// parapointers, default pans, 80-byte instrument headers, packed patterns and
// unsigned 8-bit sample data, every block on a 16-byte boundary.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/songmaker/song.h"

namespace songmaker {

// The largest packed pattern the show's loader keeps (longer ones it drops).
constexpr std::size_t maxPackedPattern = 12352;
// The loader reads the orders, parapointers and pans in one 1084-byte read.
constexpr std::size_t loaderTableBytes = 1084;

// Throws std::runtime_error when the song does not fit the format or the
// show's loader (too many channels, patterns too long, tables too large, a
// sample or file beyond the reach of 16-bit lengths and parapointers).
std::vector<std::uint8_t> writeS3m(const Song& song);

// The packed bytes of one pattern's rows, without the length word.
std::vector<std::uint8_t> packPattern(const Pattern& pattern);

}  // namespace songmaker
