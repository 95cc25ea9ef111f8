// When the window presents: at most once per refresh of the display, and then
// the newest frame. The show makes 70 frames a second; a 60 Hz display shows
// 60 of them, and presenting the other ten would only cost time. A renderer
// whose present waits for the refresh by itself is paced with period zero.
#pragma once

#include <algorithm>
#include <chrono>

namespace host {

class PresentPacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PresentPacer(Clock::duration period) : period_(period) {}

  // How long from `now` until the next present may be (zero: at once).
  Clock::duration waitFrom(Clock::time_point now) const {
    return std::max(Clock::duration::zero(), next_ - now);
  }
  // Keeps to the refresh's cadence; a present late by more than half a period
  // starts it again, so that two never come closer than half a period.
  void presented(Clock::time_point now) { next_ = std::max(next_ + period_, now + period_ / 2); }

 private:
  Clock::duration period_;
  Clock::time_point next_{};
};

}  // namespace host
