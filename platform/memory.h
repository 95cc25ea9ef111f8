// Conventional memory: the first MiB of the address space, so that real-mode
// segment:offset pairs and DMA physical addresses (page << 16 | address) mean
// what they meant. Video memory for mode 13h is the 64 KiB at A0000h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/zeroed_bytes.h"

namespace platform {

constexpr std::uint32_t conventionalBytes = 1u << 20;
constexpr std::uint16_t videoSegment = 0xA000;

constexpr std::uint32_t physical(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::uint32_t>(segment) << 4) + offset;
}

class Memory {
 public:
  Memory() : bytes_(conventionalBytes + 0x10000) {}

  // Real mode reaches up to FFFF:FFFF, just past the first MiB; the slack at
  // the end keeps a 64 KiB segment near the top addressable in one piece.
  std::uint8_t* at(std::uint32_t address) { return bytes_.data() + address; }
  const std::uint8_t* at(std::uint32_t address) const { return bytes_.data() + address; }
  std::uint8_t* segment(std::uint16_t seg) { return at(physical(seg, 0)); }

  std::uint8_t read8(std::uint32_t address) const { return bytes_[address]; }
  void write8(std::uint32_t address, std::uint8_t value) { bytes_[address] = value; }
  std::uint16_t read16(std::uint32_t address) const {
    return static_cast<std::uint16_t>(bytes_[address] | (bytes_[address + 1] << 8));
  }
  void write16(std::uint32_t address, std::uint16_t value) {
    bytes_[address] = static_cast<std::uint8_t>(value);
    bytes_[address + 1] = static_cast<std::uint8_t>(value >> 8);
  }

 private:
  ZeroedBytes bytes_;
};

}  // namespace platform
