// The timeline: the fixed sequence of 21 steps, each a preparation (pictures,
// tables, DAC entries) and then one or two scenes, each scene played until the
// song passes its last order.
#pragma once

#include <cstdint>

// A scene routine, or an inline scene, with the last order it plays to.
struct TimelineScene {
  void (*run)(std::uint8_t endOrder);
  std::uint8_t endOrder;
};

struct TimelineStep {
  void (*prepare)();
  TimelineScene first;
  TimelineScene second;  // run is null when the step has one scene
};

constexpr int timelineStepCount = 21;
extern const TimelineStep timelineSteps[timelineStepCount];

// Step `step` (1..21): its preparation, then its scenes.
void runTimelineStep(int step);
// Steps 1.. in order, each preparation right after the previous scene.
void runTimeline();
// Told the number (1..21) of each step as its preparation begins; nothing in
// the show itself, the show's report listens here.
extern void (*timelineStepStarted)(int step);
