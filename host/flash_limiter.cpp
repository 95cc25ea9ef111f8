/*
 * Presents each frame whole, or blended only part of the way when a region has used up its
 * changes. present() compares the last picture's regions with the new frame's, takes the share
 * from allowedShare and feeds the result to meter_, whose history decides the next share. Every
 * frame must therefore pass through present() once, in order.
 */
#include "host/flash_limiter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/frame_image.h"

namespace host {

namespace {

struct LightTables {
  std::array<float, 256> light{};
  std::array<float, 255> between{};  // halfway from each level's light to the next one's
};

const LightTables& lightTables() {
  static const LightTables tables = [] {
    LightTables t;
    for (int i = 0; i < 256; ++i)
      t.light[static_cast<std::size_t>(i)] =
          static_cast<float>(linearLevel(static_cast<std::uint8_t>(i)));
    for (std::size_t i = 0; i < t.between.size(); ++i)
      t.between[i] = (t.light[i] + t.light[i + 1]) / 2;
    return t;
  }();
  return tables;
}

// The level whose light is nearest.
std::uint8_t levelOf(float light, const LightTables& t) {
  // Counts the midpoints at or below the light, which gives 0 to 255 without a clamp.
  return static_cast<std::uint8_t>(std::upper_bound(t.between.begin(), t.between.end(), light) -
                                   t.between.begin());
}

}  // namespace

FlashLimiter::FlashLimiter() : shown_(rgbFrameBytes), light_(rgbFrameBytes) {}

double FlashLimiter::allowedShare(const RegionLuminances& from, const RegionLuminances& to) const {
  // The number the meter will give the coming frame.
  const std::int64_t frame = meter_.frames();
  double share = 1;
  for (int r = 0; r < flashRegions; ++r) {
    const FlashTracker& tracker = meter_.region(r);
    // A change now would be the second's seventh (or later) only past six.
    if (tracker.changesInSecondTo(frame) < flashMostChanges) continue;
    const double a = from[static_cast<std::size_t>(r)], b = to[static_cast<std::size_t>(r)];
    double allowed = 1;
    // Solves a + share * (b - a) = limit. With a 0.30, b 0.60 and a highest of 0.35, the limit is
    // 0.34 and the share 0.04 / 0.30, about 0.13. An infinite bound clamps to 1.
    if (b > a) allowed = (tracker.highestWithoutChange() - limiterMargin - a) / (b - a);
    if (b < a) allowed = (tracker.lowestWithoutChange() + limiterMargin - a) / (b - a);
    share = std::min(share, std::clamp(allowed, 0.0, 1.0));
  }
  return share;
}

const std::uint8_t* FlashLimiter::present(const std::uint8_t* rgb) {
  const CellLuminances target = cellLuminances(rgb);
  share_ = any_ ? allowedShare(regionLuminances(shownCells_), regionLuminances(target)) : 1;
  any_ = true;
  if (share_ >= 1) {
    std::memcpy(shown_.data(), rgb, rgbFrameBytes);
    shownCells_ = target;
    lightCurrent_ = false;
    meter_.add(regionLuminances(target));
    return shown_.data();
  }
  if (share_ > 0) {
    const LightTables& t = lightTables();
    if (!lightCurrent_) {
      // Rebuilt only after a whole frame; successive blends continue from the unrounded light, so
      // small shares are not lost to rounding.
      for (std::size_t i = 0; i < rgbFrameBytes; ++i) light_[i] = t.light[shown_[i]];
      lightCurrent_ = true;
    }
    const auto s = static_cast<float>(share_);
    for (std::size_t i = 0; i < rgbFrameBytes; ++i) {
      light_[i] += s * (t.light[rgb[i]] - light_[i]);
      shown_[i] = levelOf(light_[i], t);
    }
    for (std::size_t c = 0; c < shownCells_.size(); ++c)
      shownCells_[c] += share_ * (target[c] - shownCells_[c]);
  }
  // Measures the rounded picture actually presented. A share of 0 repeats the last picture but
  // still counts as a frame, so old changes expire.
  meter_.add(regionLuminances(cellLuminances(shown_.data())));
  return shown_.data();
}

}  // namespace host
