// The show in real time: a window, the sound device, the keys.
//
// The show runs on a thread of its own and the main thread does everything
// SDL needs: events, keys to the emulated keyboard, and presenting the newest
// frame. The sound device's callback is the clock; without a device a host
// clock thread stands in and the show plays silent.
#pragma once

#include "host/run_options.h"
#include "host/show_position.h"
#include "host/show_run.h"

namespace host {

// Runs the program until it ends or the window is closed; returns the exit
// code for the process (0 after a close: the show is stopped cleanly).
int runLive(const ShowOptions& options, const Program& program);

}  // namespace host
