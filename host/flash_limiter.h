// The gentler picture (--reduce-flashing): what is presented follows the
// show's frames, but no quarter of the screen may flash more than three times
// a second by the general flash rule (flash_meter.h).
//
// Each presented picture is the last one moved towards the new frame by one
// share, the same for every pixel, blended in linear light, so every
// region's luminance moves by that share of its own way. The share is whole
// unless a region that has changed six times in the last second would change
// again; then it is as much as keeps every such region short of a change.
// Only the presented picture changes: the frames themselves, their hashes and
// the default recording stay as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "host/flash_meter.h"

namespace host {

class FlashLimiter {
 public:
  // How far short of a change a held region stays: more than the rounding
  // of a blended picture to 8 bits moves its luminance.
  static constexpr double limiterMargin = 0.01;

  FlashLimiter();

  // The picture to present for the next frame of 24-bit RGB (rgbFrameBytes);
  // valid until the next call.
  const std::uint8_t* present(const std::uint8_t* rgb);
  // The share of the way to the last frame that its picture went, 0..1.
  double lastShare() const { return share_; }

 private:
  double allowedShare(const RegionLuminances& from, const RegionLuminances& to) const;

  std::vector<std::uint8_t> shown_;  // the last picture presented
  std::vector<float> light_;         // its linear light, unrounded, once a blend needed it
  bool lightCurrent_ = false;        // light_ is that of shown_
  CellLuminances shownCells_{};      // of light_ (or of shown_ while that is exact)
  FlashMeter meter_;                 // of what was presented
  bool any_ = false;
  double share_ = 1;
};

}  // namespace host
