// The replay as the show and host programs call it: start and stop, the
// queries the scenes poll, and the further operations.
#pragma once

#include "player/replay/playback.h"
#include "player/replay/player_operations.h"
#include "player/replay/replay_state.h"
