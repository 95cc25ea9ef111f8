// The module file while it loads, as the loader and the sample upload both
// read it: seeks relative to where the module starts, whole reads, the DOS
// blocks they stage into, and how a sample's data lies in the file.
#pragma once

#include <cstdint>

// Module file access while loading: every seek goes to startOffset + offset;
// a read succeeds only when it delivers all count bytes.
bool seekModule(std::uint16_t handle, std::uint32_t offset);
bool readModule(std::uint16_t handle, std::uint8_t* dest, std::uint16_t count);

// Allocates the largest free DOS block, as the loader does for each of its
// blocks. Returns false when DOS gives none.
bool allocateLargestBlock(std::uint16_t& segment, std::uint16_t& paragraphs);

// How each instrument's sample data lies in the file, from the flags byte of
// its header, for the upload: a stereo sample holds the left channel's points
// and then the right's, a 16-bit one two bytes (little-endian) per point.
constexpr std::uint8_t sampleStereo = 0x02;
constexpr std::uint8_t sample16Bit = 0x04;

// The window the sample data is staged in, for the DMA controller to read:
// 64 KiB at paragraph 0x9000, used only while the loader holds the DOS block
// around it. Both song blocks must end below it.
constexpr std::uint16_t scratchSegment = 0x9000;
constexpr std::uint32_t scratchBytes = 0x10000;
