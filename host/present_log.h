// What a windowed run tells about its presenting when SHOW_PRESENT_LOG is set
// in the environment: when the first frame reached the screen, counted from
// the start of the process, and at the end how many frames were presented and
// how many a second. Unset, a present costs it the test of one flag.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace host {

class PresentLog {
 public:
  explicit PresentLog(std::FILE* out = stderr);
  ~PresentLog();
  PresentLog(const PresentLog&) = delete;
  PresentLog& operator=(const PresentLog&) = delete;

  bool on() const { return out_ != nullptr; }
  void presented() {
    if (out_) count();
  }

 private:
  using Clock = std::chrono::steady_clock;

  void count();

  std::FILE* out_;
  std::int64_t presents_ = 0;
  Clock::time_point first_{};
};

// Seconds since this process started: from the kernel's record of its start
// where there is one (to a hundredth of a second), else since the host's code
// was loaded.
double secondsSinceProcessStart();

}  // namespace host
