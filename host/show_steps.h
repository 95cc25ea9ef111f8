// Where the show is in its timeline: the hosts that jump between its steps
// listen to the timeline's step notice (the show itself does not use it).
#pragma once

#include <functional>

namespace host {

constexpr int showSteps = 21;

// While it lives, told on the show's thread the number (1..showSteps) of
// each timeline step as its preparation begins. One listens at a time.
class StepListener {
 public:
  using Started = std::function<void(int step)>;

  explicit StepListener(Started started);
  ~StepListener();
  StepListener(const StepListener&) = delete;
  StepListener& operator=(const StepListener&) = delete;

 private:
  Started started_;
};

}  // namespace host
