// What the show's run on the page needs from the page: the browser's side of
// the web host (in the page's worker), seen from C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/show_position.h"
#include "platform/machine.h"

namespace host::web {

class PageLink {
 public:
  virtual ~PageLink() = default;

  // A frame the page may show (play) or must draw (the test run's last).
  virtual void frame(std::int64_t index, const platform::Frame& frame, ShowPosition position) = 0;
  // Sound at the page's rate, interleaved left, right, -1..1; continues the
  // stream that started at emulated time 0.
  virtual void sound(const float* stereo, std::size_t frames) = 0;
  // What the program wrote to standard output, as UTF-8, and when.
  virtual void text(std::string_view utf8, double seconds) = 0;
  // A test run's progress, now and then.
  virtual void progress(std::int64_t frames) = 0;

  // Play: the moment of the show (emulated seconds) that has been heard, or
  // that the page's timer has reached when it plays silent.
  virtual double heardSeconds() = 0;
  // Play: returns when the page has heard up to `seconds`, or earlier when
  // keys came, or after a short while; the page's events run meanwhile.
  virtual void waitUntilHeard(double seconds) = 0;
  // Play: the scan-code bytes of the keys pressed and released since the last call.
  virtual std::vector<std::uint8_t> takeKeys() = 0;

  // Play: whether the viewer asked for the gentler picture; asked once a frame.
  virtual bool reduceFlashing() { return false; }
  // Play, with the gentler picture: what to show for frame `index` in place
  // of its own screen, rgbFrameBytes of 24-bit RGB.
  virtual void frameRgb(std::int64_t, const platform::Frame&, const std::uint8_t*, ShowPosition) {}
  // Play: frame `index` shows the screen and the DAC of the last one handed
  // to frame(), so its bytes need not be copied out, nor its picture drawn.
  virtual void sameFrame(std::int64_t, const platform::Frame&, ShowPosition) {}
  // Play: the timeline began step `step` (1..21) at `seconds` of emulated time.
  virtual void step(int, double) {}
  // Play: a run that jumps has reached its step at `seconds`; its frames and
  // its sound start there.
  virtual void reached(double) {}
  // Play: true when the page wants this run to end (to start another at a
  // step); asked once a frame.
  virtual bool stopRequested() { return false; }
};

}  // namespace host::web
