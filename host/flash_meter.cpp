/*
 * Reduces a frame to cell luminances, averages those into overlapping regions and counts each
 * region's opposing changes. FlashMeter numbers the frames itself and gives every tracker the same
 * number, so add() must be called once per presented frame for a second to mean 70 of them. The
 * two bounds of a tracker answer the reverse question: how far the next luminance may go before
 * add() would count it.
 */
#include "host/flash_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/frame_image.h"

namespace host {

namespace {

const std::array<double, 256>& levelTable() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      // The sRGB decoding curve: a straight piece near black, a power above it.
      t[static_cast<std::size_t>(i)] =
          v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

constexpr int cellOf(int x, int y) {
  // The integer division by the cell height must come before the multiplication. Pixel (100, 60)
  // is in row 2, column 2, so cell 2 * 8 + 2 = 18.
  return y / flashCellHeight * flashCellsAcross + x / flashCellWidth;
}

constexpr double cellPixels = flashCellWidth * flashCellHeight;

}  // namespace

double linearLevel(std::uint8_t level) {
  return levelTable()[level];
}

double relativeLuminance(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // The weights add up to 1, so full white has luminance 1.
  return 0.2126 * linearLevel(red) + 0.7152 * linearLevel(green) + 0.0722 * linearLevel(blue);
}

CellLuminances cellLuminances(const std::uint8_t* rgb) {
  CellLuminances cells{};
  for (int y = 0; y < frameHeight; ++y) {
    for (int x = 0; x < frameWidth; ++x) {
      const std::uint8_t* p = rgb + 3 * (y * frameWidth + x);
      cells[static_cast<std::size_t>(cellOf(x, y))] += relativeLuminance(p[0], p[1], p[2]);
    }
  }
  for (double& c : cells) c /= cellPixels;
  return cells;
}

CellLuminances cellLuminances(const std::uint8_t* pixels, const std::uint8_t* dac) {
  std::array<double, 256> light{};
  // Each palette entry is converted once, so a pixel costs only a lookup. The DAC holds three
  // bytes an entry, 768 in all.
  for (std::size_t i = 0; i < light.size(); ++i)
    light[i] =
        relativeLuminance(dacLevel(dac[3 * i]), dacLevel(dac[3 * i + 1]), dacLevel(dac[3 * i + 2]));
  // Counted per cell first: the same sums, in the same order, as from RGB.
  CellLuminances cells{};
  for (int y = 0; y < frameHeight; ++y) {
    for (int x = 0; x < frameWidth; ++x)
      cells[static_cast<std::size_t>(cellOf(x, y))] += light[pixels[y * frameWidth + x]];
  }
  for (double& c : cells) c /= cellPixels;
  return cells;
}

RegionLuminances regionLuminances(const CellLuminances& cells) {
  RegionLuminances regions{};
  for (int ry = 0; ry < flashRegionsDown; ++ry) {
    for (int rx = 0; rx < flashRegionsAcross; ++rx) {
      double sum = 0;
      // Neighbouring regions share cells. The last one starts at cell (4, 4) and ends at (7, 7),
      // just inside the grid.
      for (int y = ry; y < ry + flashRegionCells; ++y) {
        for (int x = rx; x < rx + flashRegionCells; ++x)
          sum += cells[static_cast<std::size_t>(y * flashCellsAcross + x)];
      }
      regions[static_cast<std::size_t>(ry * flashRegionsAcross + rx)] =
          sum / (flashRegionCells * flashRegionCells);
    }
  }
  return regions;
}

bool FlashTracker::add(double luminance, std::int64_t frame) {
  while (!changes_.empty() && changes_.front() + flashSecondFrames <= frame) changes_.pop_front();
  // The first frame has nothing to be compared with and only sets the extremes.
  if (!any_) {
    any_ = true;
    low_ = high_ = luminance;
    return false;
  }
  low_ = std::min(low_, luminance);
  high_ = std::max(high_, luminance);
  // Measured from the extreme, not from the previous frame, so slow ramps count: 0.20, 0.26, 0.31
  // is a rise at the third frame. Going on to 0.50 adds no change, but moves high_ there, so a
  // fall then needs 0.40 or less.
  const bool rise = direction_ <= 0 && luminance - low_ >= flashChange && low_ < flashDarkBelow;
  const bool fall =
      direction_ >= 0 && high_ - luminance >= flashChange && luminance < flashDarkBelow;
  if (!rise && !fall) return false;
  direction_ = rise ? 1 : -1;
  low_ = high_ = luminance;
  changes_.push_back(frame);
  return true;
}

int FlashTracker::changesInSecondTo(std::int64_t frame, std::int64_t first) const {
  return static_cast<int>(std::count_if(changes_.begin(), changes_.end(), [&](std::int64_t c) {
    // Covers exactly 70 frames: for frame 100, changes at 31 to 100.
    return c >= first && c <= frame && c + flashSecondFrames > frame;
  }));
}

double FlashTracker::lowestWithoutChange() const {
  if (!any_ || direction_ < 0) return -std::numeric_limits<double>::infinity();
  // Down to a change's depth from the highest, or anything that stays light.
  return std::min(high_ - flashChange, flashDarkBelow);
}

double FlashTracker::highestWithoutChange() const {
  // After a rise a further rise cannot count, and neither can one that starts at flashDarkBelow or
  // lighter.
  if (!any_ || direction_ > 0 || low_ >= flashDarkBelow)
    return std::numeric_limits<double>::infinity();
  return low_ + flashChange;
}

void FlashMeter::add(const RegionLuminances& regions) {
  const std::int64_t frame = frames_++;
  for (std::size_t r = 0; r < regions_.size(); ++r) regions_[r].add(regions[r], frame);
}

int FlashMeter::changesInLastSecond(std::int64_t first) const {
  int most = 0;
  for (const FlashTracker& region : regions_)
    most = std::max(most, region.changesInSecondTo(frames_ - 1, first));
  return most;
}

}  // namespace host
