// The loader behind loadModule: opens the module file, recognises the format
// by its signature and converts a Scream Tracker 3 module into the song
// (song.h), with the card reset and the sample upload at its end. MOD and XM
// files are recognised and recorded, not converted.
#pragma once

#include <array>
#include <cstdint>

#include "player/song.h"

// Loads the module in the named file (NUL-terminated DOS name) at
// startOffset; leaves its code in loadResult.
void loadModuleFile(const char* fileName);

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
extern std::array<std::uint8_t, maxInstruments> sampleFileFlags;

// The window the sample data is staged in, for the DMA controller to read:
// 64 KiB at paragraph 0x9000, used only while the loader holds the DOS block
// around it. Both song blocks must end below it.
constexpr std::uint16_t scratchSegment = 0x9000;
constexpr std::uint32_t scratchBytes = 0x10000;
