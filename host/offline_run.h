// The show in emulated time, without a window: --record, --wav, --hashes and
// --frames. Every run with the same build, data and options is the same, bit
// for bit.
#pragma once

#include <functional>

#include "host/run_options.h"
#include "host/show_position.h"
#include "host/show_run.h"

namespace host {

// Called with each frame besides the recorder.
using FrameObserver = std::function<void(const platform::Frame&)>;

// Runs the whole program; returns the exit code for the process.
int runOffline(const ShowOptions& options, const Program& program, const PositionQuery& position,
               const FrameObserver& observer = {});

}  // namespace host
