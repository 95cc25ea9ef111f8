// One frame of the emulated screen as the host keeps it: the 320x200 palette
// indices and the DAC they were shown with, and the ways out of it (a hash,
// 24-bit RGB, a window texture's 32-bit pixels).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "host/show_position.h"
#include "platform/machine.h"

namespace host {

constexpr int frameWidth = 320;
constexpr int frameHeight = 200;
constexpr std::size_t rgbFrameBytes = 3u * frameWidth * frameHeight;

// The emulated screen's refresh, 25.175 MHz / (800 x 449), as a fraction.
constexpr std::int64_t frameRateNum = platform::vgaDotClockHz;
constexpr std::int64_t frameRateDen = platform::vgaDotsPerFrame;

struct FrameImage {
  std::int64_t index = 0;  // frames since the first one shown in graphics mode
  std::array<std::uint8_t, platform::screenBytes> pixels{};
  std::array<std::uint8_t, platform::dacBytes> dac{};

  void copyFrom(const platform::Frame& frame, std::int64_t frameIndex);
};

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash = fnvOffsetBasis);

// FNV-1a 64 of the screen bytes 0..63999 followed by the 768 DAC bytes.
std::uint64_t frameHash(const std::uint8_t* pixels, const std::uint8_t* dac);

// frameHash of each frame. FNV-1a waits on one multiplication per byte, so
// several frames hashed side by side keep the processor busy where one alone
// leaves it idle: a group of four takes little longer than one.
void frameHashes(std::span<const FrameImage* const> frames, std::span<std::uint64_t> hashes);

// A line of --hashes: "INDEX ORDER ROW HASH", the hash in 16 hex digits.
std::string hashLine(std::int64_t index, ShowPosition position, std::uint64_t hash);

// A 6-bit DAC value as an 8-bit level: the top bits repeat into the bottom
// ones, so 0 stays black and 63 becomes full white.
constexpr std::uint8_t dacLevel(std::uint8_t value) {
  const unsigned v = value & 0x3Fu;
  return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

// rgbFrameBytes bytes: red, green, blue per pixel, rows top to bottom.
void toRgb(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint8_t* rgb);
// 0xAARRGGBB per pixel (a window texture in ARGB8888, or RGB888 where the
// top byte is not looked at); rows `pitch` pixels apart.
void toArgb(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint32_t* argb,
            std::size_t pitch = frameWidth);
// The same from rgbFrameBytes of 24-bit RGB.
void rgbToArgb(const std::uint8_t* rgb, std::uint32_t* argb, std::size_t pitch = frameWidth);

}  // namespace host
