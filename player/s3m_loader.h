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
