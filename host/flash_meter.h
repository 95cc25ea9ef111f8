// Flashes as the photosensitivity guidelines count them (the general flash
// rule): a flash is a pair of opposing changes of relative luminance of at
// least 0.1, where the darker side of each change is below 0.8; more than
// three flashes in any second over any quarter of the screen are too many.
//
// The screen is cut into 8 x 8 cells of 40 x 25 pixels; a region is 4 x 4 of
// them, a quarter of the screen, at every cell's offset: 25 regions, so a
// flash over any quarter is seen by a region that covers most of it. Each
// region's mean relative luminance goes through its own tracker, frame by
// frame; a second is 70 frames.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

namespace host {

constexpr int flashCellsAcross = 8;
constexpr int flashCellsDown = 8;
constexpr int flashCells = flashCellsAcross * flashCellsDown;
constexpr int flashCellWidth = 320 / flashCellsAcross;
constexpr int flashCellHeight = 200 / flashCellsDown;
constexpr int flashRegionCells = 4;  // a region's side, in cells
constexpr int flashRegionsAcross = flashCellsAcross - flashRegionCells + 1;
constexpr int flashRegionsDown = flashCellsDown - flashRegionCells + 1;
constexpr int flashRegions = flashRegionsAcross * flashRegionsDown;

constexpr double flashChange = 0.1;
constexpr double flashDarkBelow = 0.8;
constexpr std::int64_t flashSecondFrames = 70;  // the screen's 70.086 Hz, rounded
// Changes (half flashes) a second the rule allows: three flashes.
constexpr int flashMostChanges = 6;

using CellLuminances = std::array<double, flashCells>;
using RegionLuminances = std::array<double, flashRegions>;

// Relative luminance (linear light, 0..1) of an 8-bit level of red, green or
// blue as a monitor of the usual gamma shows it, and of a colour.
double linearLevel(std::uint8_t level);
double relativeLuminance(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The mean relative luminance of each cell of a frame of 24-bit RGB.
CellLuminances cellLuminances(const std::uint8_t* rgb);
// The same of 320x200 palette indices shown with a 6-bit DAC.
CellLuminances cellLuminances(const std::uint8_t* pixels, const std::uint8_t* dac);
RegionLuminances regionLuminances(const CellLuminances& cells);

// One region's luminance over time. A change is counted once the luminance
// has moved by flashChange against the direction of the last change, from
// its extreme since then, with the darker side below flashDarkBelow.
class FlashTracker {
 public:
  // Adds the next frame's luminance; true when it completes a change.
  bool add(double luminance, std::int64_t frame);
  // The changes among the last second's frames up to `frame`, from frame
  // `first` on.
  int changesInSecondTo(std::int64_t frame, std::int64_t first = 0) const;
  // The range of luminance the next frame may have without a change.
  double lowestWithoutChange() const;
  double highestWithoutChange() const;

 private:
  bool any_ = false;
  double low_ = 0, high_ = 0;  // since the last change
  int direction_ = 0;          // of the last change
  std::deque<std::int64_t> changes_;
};

// Every region's tracker, and the worst of them.
class FlashMeter {
 public:
  void add(const RegionLuminances& regions);
  // The most changes a region had in the second that ended with the last
  // frame, counting those from frame `first` on.
  int changesInLastSecond(std::int64_t first = 0) const;
  std::int64_t frames() const { return frames_; }
  const FlashTracker& region(int r) const { return regions_[static_cast<std::size_t>(r)]; }

 private:
  std::array<FlashTracker, flashRegions> regions_;
  std::int64_t frames_ = 0;
};

}  // namespace host
