// The progress line of an emulated-time run on stderr: the timeline step and
// song order, how far through the show, and the speed against real time.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "host/show_position.h"
#include "platform/clock.h"

namespace host {

// The timeline step (1..21) that plays while the song is at `order`: the
// first step whose scenes end after it (past the last, 21).
int timelineStepAt(int order);
// How far through the show `order` is, 0..100.
int showPercentAt(int order);

class ProgressLine {
 public:
  // On a terminal the line is redrawn in place a few times a second; into a
  // file, one line is written per tenth of the show, and one at least every
  // five seconds.
  ProgressLine(std::FILE* out, std::string label);

  void update(platform::Time emulated, ShowPosition position);
  // The final figures, and the line ended.
  void finish(platform::Time emulated, ShowPosition position);

  static std::string text(const std::string& label, platform::Time emulated, ShowPosition position,
                          double wallSeconds);

 private:
  using Clock = std::chrono::steady_clock;

  void print(platform::Time emulated, ShowPosition position, bool last);

  std::FILE* out_;
  std::string label_;
  bool terminal_;
  Clock::time_point startWall_ = Clock::now();
  Clock::time_point lastPrint_{};
  int lastTenth_ = -1;
};

}  // namespace host
