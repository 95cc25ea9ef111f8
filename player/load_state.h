// The state of a module load, in one record: the interface's variables
// (ModulePlayer), the song's two DOS blocks and how each instrument's sample
// lies in the file. All zero at program start; part of the player's state
// (player_state.h), on which the loader, the sample upload and the interface
// all stand; none of them includes another's.
#pragma once

#include <array>
#include <cstdint>

#include "player/song.h"

enum LoadResult : std::uint8_t {
  loadOk = 0,
  loadFileNotFound = 1,   // "File not found"
  loadOutOfMemory = 3,    // "Out of memory"
  loadUnknownFormat = 4,  // "Unknown module format"
  loadCorrupted = 6,      // "Corrupted module"
};

struct LoadState {
  std::uint16_t loadResult;
  std::uint32_t startOffset;   // where the module starts in its file
  std::uint8_t uploadMode;     // 1 = DMA, 0 = programmed I/O
  std::uint8_t noSamplesFlag;  // 1 while loadModuleNoSamples runs
  std::uint32_t moduleByteCount;
  // The song's two DOS memory blocks, 0 when not held.
  std::uint16_t patternBlock;
  std::uint16_t instrumentBlock;
  // The flags byte of each instrument's header (module_file.h).
  std::array<std::uint8_t, maxInstruments> sampleFileFlags;
};
