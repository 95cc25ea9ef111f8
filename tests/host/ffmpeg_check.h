// What the tests of the video file share: whether ffmpeg is here, a command's
// output, and a watchdog that turns a stalled encoder into a failure.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// ffmpeg and ffprobe can be run.
bool haveFfmpeg();

// What the shell command writes to its standard output.
std::string capture(const std::string& command);

// Aborts the test program when it is still alive after `limit`: a stall
// would otherwise hang the test.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};
