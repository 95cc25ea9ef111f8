// SIGINT and SIGTERM as a request to end a run cleanly. While a StopSignals
// lives, the first of them does not end the process: it stops the machine
// attached (from a thread of its own, never inside the signal handler), so
// that the show unwinds as when its window is closed, drive C: is removed and
// the files are finished with what was made. A second signal ends the
// process at once, as it would by default; a signal the process was started
// ignoring stays ignored. A broken pipe on standard output or standard error
// (SIGPIPE), and a standard output that cannot be written, end the run the
// same way, however often they come.
#pragma once

#include <mutex>
#include <optional>
#include <thread>

#include "platform/machine.h"

namespace host {

// 128 + SIGPIPE: the exit code of a run whose standard output went away.
constexpr int brokenPipeExitCode = 141;

class StopSignals {
 public:
  // Only one at a time: the signals have one handler per process.
  StopSignals();
  // Puts the previous handlers back.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // While it lives, a signal stops the machine (at once, if one came already).
  class Attachment {
   public:
    Attachment(StopSignals& signals, platform::Machine& machine);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

   private:
    StopSignals& signals_;
  };

  // Standard output cannot be written (closed, or a pipe with no reader):
  // ends the run as a broken pipe does. From any thread.
  void outputClosed();

  // The signal that came first, if any; set already when the handler returns.
  std::optional<int> signal() const;
  // 128 + the signal (130 for SIGINT, 141 for SIGPIPE, 143 for SIGTERM);
  // nullopt without one.
  std::optional<int> exitCode() const;
  // The one line that says the run was interrupted and by what.
  static const char* describe(int signal);

 private:
  void watch();
  void stopOnSignal(platform::Machine* machine);

  int wakeRead_ = -1;
  std::mutex mutex_;
  platform::Machine* machine_ = nullptr;  // guarded
  std::thread watcher_;
};

}  // namespace host
