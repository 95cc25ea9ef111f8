// A report of one run of the show, for tuning its song and pictures: per
// timeline step the orders and seconds it spans, the frames its scenes drew,
// what a viewer saw of the frames shown (how many changed visibly, how bright
// and how colourful they were, how long the screen stood still or dark, how
// often a quarter of it flashed in its worst second), and for each channel its scenes read the mean
// level and how often the levels crossed the thresholds the scenes react to.
//
// It listens to the show through the same seams the scene lab uses (the
// music queries and the timeline's step notice), so the show runs unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// What one shown frame looks like, after the palette, and how it differs
// from the frame before it.
struct ShownFrame {
  bool visiblyChanged = false;  // against the previous frame
  double brightness = 0;        // mean luma of the shown colours, 0..1
  int colours = 0;              // distinct colours on the screen
};

// Measures frames one after the other. A pixel changes visibly when its shown
// colour moves by `visibleStep` DAC steps or more in one of red, green and
// blue; a frame changes visibly when at least `visiblePixels` pixels do. A
// new index with the same colour, or a palette change that leaves the shown
// colours alone, is no change; a palette change alone that recolours the
// screen is one.
class ShownFrames {
 public:
  static constexpr int visibleStep = 3;
  static constexpr int visiblePixels = 160;  // a quarter of a per cent of the screen

  ShownFrame measure(const std::uint8_t* pixels, const std::uint8_t* dac);

 private:
  std::array<std::uint8_t, 64000> pixels_{};
  std::array<std::uint8_t, 768> dac_{};
  bool any_ = false;
};

// Starts collecting: wraps the music queries and listens to the timeline.
void showReportStart();
// One displayed frame (a vertical retrace): its 64000 palette indices and the
// 768 DAC bytes (6-bit values) it was shown with.
void showReportFrame(const std::uint8_t* pixels, const std::uint8_t* dac);
// The report as text, one block per step.
std::string showReportText();
