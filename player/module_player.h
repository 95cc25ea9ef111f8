// ModulePlayer: the music component as the demo calls it.
//
// Calling order: the three card settings (ultrasnd.h), loadModule, then the
// replay's startPlayback, its queries while the scenes run, stopPlayback and
// freeModule. loadModule runs only while nothing plays (it resets the card),
// and freeModule comes before another loadModule: a second load does not
// release the blocks of the first.
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_state.h"
#include "player/ultrasnd.h"

// Loads a module from fileName (a DOS name, at most 255 characters) whose
// data starts startOffset bytes into the file. dmaUpload 1 asks for DMA,
// which needs a DMA channel; returns the LoadResult.
std::uint8_t loadModule(std::string_view fileName, std::uint32_t offset, std::uint8_t dmaUpload);
// The same without reading or uploading any sample data.
std::uint8_t loadModuleNoSamples(std::string_view fileName, std::uint32_t offset,
                                 std::uint8_t dmaUpload);
// Stops the replay and releases the song's blocks that are held.
void freeModule();

// What a load result means, in the words the show prints for it ("load
// failed" for a code the loader never gives).
const char* loadResultText(std::uint8_t result);

std::uint32_t moduleBytes();     // bytes of the file the module took; 0 after a failed load
std::uint32_t cardMemoryUsed();  // the sum of the CardBanks counters
