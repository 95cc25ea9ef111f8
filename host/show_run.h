// Running the show's program on a machine, and the scripted keys and length
// that a run's options ask for.
#pragma once

#include <functional>
#include <string>

#include "host/show_options.h"
#include "platform/machine.h"

namespace host {

// The program's entry point; it ends through the DOS exit service.
using Program = std::function<void()>;

struct ProgramEnd {
  int exitCode = 0;
  bool stopped = false;  // the machine was switched off first
};

// Runs `program` on this thread, on the machine bound as the PC (which stays
// bound while any thread can still run its interrupt handlers). Other
// failures propagate.
ProgramEnd runProgram(const Program& program);

// Places the --press-esc-at presses (make code, then break code after
// --esc-hold) and the --seconds stop on the machine's clock.
void scheduleScript(platform::Machine& machine, const ShowOptions& options);

// Seconds of emulated time as clock time.
platform::Time secondsToTime(double seconds);

}  // namespace host
