// What the packed files' operations and their stream share: the header's
// sizes, the result codes, and the record of a packed file.
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint16_t packedHeaderBytes = 8;
constexpr std::uint32_t packedMinimumBytes = 9;
constexpr std::uint8_t packedVersion = 10;

constexpr std::uint8_t packedPastEnd = 100;       // a read was shortened to what remains
constexpr std::uint8_t packedNotPacked = 250;     // too short, or not the signature
constexpr std::uint8_t packedWrongVersion = 251;  // the signature, but not version 10
constexpr std::uint8_t packedDamaged = 252;       // the stream or the size cannot be right

// A DOS file bound to a name; handle is noHandle while it is not open.
struct DosFile {
  static constexpr std::uint16_t noHandle = 0xFFFF;
  std::string name;
  std::uint16_t handle = noHandle;
};

struct PackedFile {
  DosFile file;
  std::int32_t position = 0;  // the next output byte packedRead delivers
};
