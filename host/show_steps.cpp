#include "host/show_steps.h"

#include <cassert>

#include "demo/timeline.h"

namespace host {

namespace {

static_assert(showSteps == timelineStepCount);

// The timeline's notice is a plain procedure: it reaches the listener here.
const StepListener::Started* listening = nullptr;

void stepStarted(int step) {
  if (listening) (*listening)(step);
}

}  // namespace

StepListener::StepListener(Started started) : started_(std::move(started)) {
  assert(!listening);
  listening = &started_;
  timelineStepStarted = stepStarted;
}

StepListener::~StepListener() {
  timelineStepStarted = nullptr;
  listening = nullptr;
}

}  // namespace host
