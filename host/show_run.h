// Running the show's program on a machine, and the scripted keys and length
// that a run's options ask for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/show_options.h"
#include "host/show_position.h"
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

// Says on stderr, in one line, why the show will find no sound card (it then
// plays silent on the PC's timer), when it will not; or why its card cannot
// interrupt (the music then plays on the PC's timer).
void noteMissingCard(std::string_view program, const platform::Machine& machine);

// Warns on stderr, one line each, about the data files the run expects
// (RunOptions::dataFiles) that its DOS cannot open or that are no packed
// files; the show itself then behaves as it does without them.
void warnAboutDataFiles(std::string_view program, platform::Machine& machine,
                        const RunOptions& run);

// Says on stderr, in one line, when the host's own files failed beneath the
// show's DOS calls (drive C:'s folder full, too many files open): the show
// then names a consequence ("Unknown module format"), not the cause.
void reportHostFailure(std::string_view program, platform::Machine& machine);

// Notices a song that stands still: its order and row the same for a long
// stretch of emulated time (no song holds a row for ten minutes; a replay
// whose timer never ticks holds it for ever).
class StallWatch {
 public:
  static constexpr double limitSeconds = 600;

  // True once `position` has been the same for the whole limit up to `now`.
  bool stalled(platform::Time now, ShowPosition position);
  // One line: how long, and where the song stood.
  std::string describe() const;

 private:
  std::optional<ShowPosition> last_;
  platform::Time since_ = 0;
};

}  // namespace host
