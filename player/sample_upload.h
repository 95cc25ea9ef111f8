// The sample upload at the end of loading: places every sample in card
// memory (CardBanks), copies it there by programmed I/O or by DMA through
// the 8237, turning the module's unsigned 8-bit data into the card's signed
// form on the way, and writes one fix-up byte behind each sample so that the
// card's interpolation at the loop or sample end reads a sensible neighbour.
// A 16-bit sample goes up as 8-bit data (the high byte of each point), a
// stereo one as its left channel: card memory holds one byte per point.
#pragma once

#include <cstdint>

// DMA controller ports of a channel 0..7 (the PC/AT assignment).
struct DmaPorts {
  std::uint8_t address, count, page, status, singleMask, mode, clearFlipFlop;
};
DmaPorts dmaPorts(std::uint16_t channel);

// A DMA wait gives up after this many reads of the controller's status: a
// whole 64 KiB transfer at the card's top rate takes about 100 ms, some
// 100,000 status reads on the ISA bus.
constexpr int dmaWaitReads = 1'000'000;

// Reads each instrument's sample from the module file and uploads it, in
// instrument order from card address 0. Returns the LoadResult: 6 when a
// read fails or a DMA transfer never completes, 3 when the staging window
// is not free.
std::uint8_t uploadSamples(std::uint16_t handle);

// Card memory for n staged bytes at card address A, by programmed I/O or
// DMA (the upload mode decides). False when a DMA transfer timed out.
bool uploadStaged(std::uint32_t bytes, std::uint32_t cardAddress);

// The fix-up bytes, after a load whose samples were uploaded.
void fixLoopEnds();
