// The clock of a real-time run without a sound device: a thread that keeps
// emulated time level with the host's steady clock, a millisecond at a time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/machine.h"

namespace host {

class HostClock {
 public:
  // Starts at once, from the machine's present time.
  explicit HostClock(platform::Machine& machine);
  ~HostClock();
  HostClock(const HostClock&) = delete;
  HostClock& operator=(const HostClock&) = delete;

  // Holds the clock where it is, or lets it go on from there.
  void pause(bool paused);

 private:
  void run();

  platform::Machine& machine_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool paused_ = false;
  std::thread thread_;
};

}  // namespace host
