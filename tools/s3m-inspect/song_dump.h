// Writes the loaded song as s3m-inspect's dump: result.json, header.json,
// patterns/NNN.bin, instruments.bin and card.bin.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace inspect {

// Bytes of a PackedPattern: its 64 rows up to the last row's end.
std::size_t packedPatternBytes(const std::uint8_t* pattern);

// The card's memory as the player left it, read back through the card's own
// DRAM port.
std::vector<std::uint8_t> readCardMemory(std::uint32_t bytes);

// Writes the dump of the player's current song into dir (created if need be).
void writeSongDump(const std::filesystem::path& dir, std::uint8_t loadResult);

}  // namespace inspect
