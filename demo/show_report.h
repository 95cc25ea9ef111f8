// A report of one run of the show, for tuning its song and pictures: per
// timeline step the orders and seconds it spans, the frames its scenes drew,
// how many displayed frames changed, and for each channel the step's scenes
// read its mean level and how often it crossed the thresholds they test.
//
// It listens to the show through the same seams the scene lab uses (the
// music queries and the timeline's step notice), so the show runs unchanged.
#pragma once

#include <cstdint>
#include <string>

// Starts collecting: wraps the music queries and listens to the timeline.
void showReportStart();
// One displayed frame (a vertical retrace), by the hash of its pixels and DAC.
void showReportFrame(std::uint64_t frameHash);
// The report as text, one block per step.
std::string showReportText();
