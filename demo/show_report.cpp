/*
 * Tallies what the scenes read, draw and show, separately for each timeline step, and prints the
 * result. showReportStart puts wrappers in place of two music queries, so channel reads and end
 * tests pass through here on their way to the real ones. stepStarted selects the tally that all
 * later counts go to; while the step is 0, nothing is tallied. Displayed frames arrive separately
 * through showReportFrame, so frames drawn and frames shown are independent counts. showReportText
 * only reads the collected record.
 */
#include "demo/show_report.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "demo/music_queries.h"
#include "demo/timeline.h"
#include "platform/pc_clock.h"
#include "platform/vga.h"

namespace {

constexpr int reportChannels = 16;
constexpr int stepCount = 21;
// The dots in one frame over the dots per second give the length of a displayed frame; it turns
// frame counts into seconds in the report.
constexpr double frameSeconds =
    static_cast<double>(platform::vgaDotsPerFrame) / static_cast<double>(platform::vgaDotClockHz);
// A screen whose mean brightness is below this is nearly black.
constexpr double darkBrightness = 0.04;
// A change of the screen's mean relative luminance by this much, one way and
// then back, is one flash (the photosensitivity guidelines' general flash).
constexpr double flashLuminance = 0.1;

// What a scene reacts to: the sum of some channels above a value, or (exact)
// equal to it, while the order lies in first..last.
struct Threshold {
  // The levels of these channels are added before the comparison, so {0, 1, 2} with value 31 is
  // met by 12 + 10 + 10.
  std::vector<int> channels;
  int value;
  bool exact;
  int first, last;
  const char* meaning;
};

// The reactions of each step's scenes, from the scenes' own tests and, where
// a scene reacts smoothly, from the level at which its reaction shows.
const std::vector<Threshold>& thresholdsOf(int step) {
  // Steps count from 1, so entry 0 is empty. The position of a threshold within its step is also
  // its index in StepTally::thresholds, and the two lists must keep the same order and length.
  static const std::array<std::vector<Threshold>, stepCount + 1> table = {{
      {},
      {{{0, 1, 2}, 31, false, 0, 3, "lens turns"},
       {{0, 1, 2}, 63, false, 0, 3, "lens turns faster"}},
      {{{7}, 1, false, 4, 7, "square shown"}, {{0, 1, 2}, 31, false, 4, 7, "waves swell faster"}},
      {{{0, 1, 2}, 127, false, 8, 11, "spots move"}},
      {{{7}, 1, false, 12, 15, "square shown"}, {{7}, 40, false, 12, 15, "square bright"}},
      {{{7}, 1, false, 16, 19, "bars jump"}, {{1}, 31, false, 19, 19, "bars speed up"}},
      {{{1}, 47, false, 20, 23, "wire jumps often"}},
      {{{1}, 15, false, 24, 27, "tiles turn"}, {{2}, 15, false, 24, 27, "tiles turn"}},
      {{{6}, 15, false, 28, 35, "cone turns"}, {{6}, 15, false, 36, 39, "stripes flow"}},
      {{{6, 7}, 31, false, 40, 43, "rows slide fast"},
       {{10}, 22, false, 40, 43, "columns slide fast"}},
      {{{6, 7}, 31, false, 44, 51, "diamonds white"}},
      {{{1}, 22, false, 52, 63, "cone drifts"},
       {{3}, 22, false, 52, 63, "band moves"},
       {{1}, 64, true, 64, 71, "triangles step"},
       {{3}, 31, false, 64, 71, "triangles turn"}},
      {{{1}, 7, false, 72, 75, "tiles turn"}, {{3}, 7, false, 72, 75, "tiles turn"}},
      {{{7}, 32, false, 76, 83, "rectangles jump apart"},
       {{6}, 31, false, 76, 83, "rectangles circle faster"},
       {{7}, 28, false, 84, 87, "a bar changes"}},
      {{{1}, 15, false, 88, 95, "disc sliced"},
       {{7}, 32, false, 88, 95, "drift reverses"},
       {{5}, 32, false, 88, 95, "drift reverses"},
       {{7, 5}, 15, false, 96, 99, "square jumps left"}},
      {{{1}, 15, false, 100, 103, "tiles turn"}, {{3}, 31, false, 100, 103, "triangles turn"}},
      {{{5, 2, 1}, 15, false, 104, 119, "disc wobbles faster"},
       {{5, 3, 1}, 15, false, 104, 119, "disc wobbles faster"}},
      {{{5, 2, 1}, 13, false, 120, 123, "streaks flow fastest"},
       {{5, 3, 1}, 13, false, 120, 123, "streaks flow fastest"}},
      {{{0}, 15, false, 124, 127, "edge bars grow"},
       {{1}, 47, false, 124, 127, "wire jumps often"}},
      {{{0}, 15, false, 128, 135, "bar 0 lit"},
       {{1}, 15, false, 128, 135, "bar 1 lit"},
       {{2}, 15, false, 128, 135, "bar 2 lit"},
       {{3}, 15, false, 128, 135, "bar 3 lit"}},
      {{{1}, 54, false, 136, 144, "picture flashes"}},
      {{{1}, 15, false, 145, 148, "tiles turn"}, {{3}, 31, false, 145, 148, "triangles turn"}},
  }};
  return table[static_cast<std::size_t>(step)];
}

// The mean level is sum / reads, taken over reads and not over frames: a channel that a scene
// reads twice in a frame counts twice.
struct ChannelTally {
  std::uint64_t reads = 0;
  std::uint64_t sum = 0;
};

struct ThresholdTally {
  std::uint32_t crossings = 0;
  // The outcome of the previous test in range; a crossing is counted only when this turns from
  // false to true.
  bool met = false;
  bool inRange = false;
  double seconds = 0;        // time spent in the threshold's orders
  double sinceCrossing = 0;  // time in range since the last crossing (or the start)
  double longestWait = 0;
};

struct StepTally {
  bool started = false;
  // The end moves forward with each end test, so a step's length runs from its start notice to its
  // last end test.
  platform::Time start = 0, end = 0, lastEndTest = 0;
  int firstOrder = 0, lastOrder = 0;
  std::uint32_t framesDrawn = 0;
  std::array<ChannelTally, reportChannels> channels{};
  std::vector<ThresholdTally> thresholds;

  // What was shown.
  std::uint32_t framesShown = 0, framesChanged = 0, framesDark = 0;
  // Sums over the shown frames; the report divides them by framesShown.
  double brightness = 0, colours = 0;
  // Run lengths in displayed frames. A run returns to 0 when it is broken, while its longest value
  // stays.
  std::uint32_t stillRun = 0, longestStill = 0, darkRun = 0, longestDark = 0;
  // Flashes: the luminance's turning points, and the changes of the last second.
  double low = 0, high = 0;  // since the last turning point
  // 1 after a rise, -1 after a fall, and 0 until the first change, when either may come.
  int direction = 0;
  std::deque<std::uint32_t> changeFrames;
  std::size_t mostChangesInASecond = 0;
  std::uint32_t mostChangesAt = 0;  // the shown frame that ended that second
};

struct Report {
  std::array<StepTally, stepCount + 1> steps{};
  int step = 0;
  // The level last read from each channel in this step. The end test compares these and reads no
  // channel itself, so it adds nothing to the read counts.
  std::array<int, reportChannels> frameLevels{};
  ShownFrames shown;
  // The queries as they were before the wrappers went in; the wrappers forward to them.
  MusicQueries show{};
};
Report report;

StepTally& current() {
  return report.steps[static_cast<std::size_t>(report.step)];
}

// Passes the real level on unchanged, so the scenes see no difference. A channel from 16 up is
// forwarded but not recorded, since the tallies have no place for it.
std::uint8_t reportedLevel(std::uint16_t channel) {
  const std::uint8_t level = report.show.channelLevel(channel);
  if (channel < reportChannels && report.step > 0) {
    ChannelTally& tally = current().channels[channel];
    ++tally.reads;
    tally.sum += level;
    report.frameLevels[channel] = level;
  }
  return level;
}

double seconds(platform::Time t) {
  return static_cast<double>(t) / static_cast<double>(platform::psPerSecond);
}

// Takes each end test as the end of one drawn frame and judges the step's thresholds by the levels
// read up to then. The real query runs first, whether or not a step has begun.
void reportedEndTest() {
  report.show.endTestDone();
  if (report.step == 0) return;
  StepTally& s = current();
  ++s.framesDrawn;
  const platform::Time now = pc::machineTime();
  // Must be taken before lastEndTest is overwritten in the next statement, or the elapsed time
  // would be 0.
  const double elapsed = seconds(now - s.lastEndTest);
  s.lastEndTest = s.end = now;
  s.lastOrder = report.show.currentOrder();
  const auto& tests = thresholdsOf(report.step);
  for (std::size_t i = 0; i < tests.size(); ++i) {
    ThresholdTally& t = s.thresholds[i];
    const bool inRange = s.lastOrder >= tests[i].first && s.lastOrder <= tests[i].last;
    // Time counts only between two tests that both lie in the order range, so the stretch leading
    // into the range is left out.
    if (inRange && t.inRange) {
      t.seconds += elapsed;
      t.sinceCrossing += elapsed;
    }
    t.inRange = inRange;
    if (!inRange) continue;
    int sum = 0;
    for (const int c : tests[i].channels) sum += report.frameLevels[static_cast<std::size_t>(c)];
    const bool met = tests[i].exact ? sum == tests[i].value : sum > tests[i].value;
    // With value 31, the sums 31, 32, 40, 20, 33 give two crossings, at 32 and at 33. A threshold
    // already met at its first test counts as well, since met starts false.
    if (met && !t.met) {
      ++t.crossings;
      t.longestWait = std::max(t.longestWait, t.sinceCrossing);
      t.sinceCrossing = 0;
    }
    t.met = met;
  }
}

// The step must be set first, because current() looks the tally up by it. The threshold tallies
// are made anew at the length of the step's table, and the levels are cleared so that none read in
// the previous step is judged in this one.
void stepStarted(int step) {
  report.step = step;
  StepTally& s = current();
  s.started = true;
  s.start = s.end = s.lastEndTest = pc::machineTime();
  s.firstOrder = s.lastOrder = report.show.currentOrder();
  s.thresholds.assign(thresholdsOf(step).size(), ThresholdTally{});
  report.frameLevels.fill(0);
}

// Relative luminance (linear light) of a 6-bit DAC colour, as a monitor of
// the usual gamma shows it.
double linear(int dac) {
  // The sRGB curve: a straight piece near black and a power above it. DAC value 2 (0.032) falls on
  // the straight piece, 3 (0.048) on the power, and 32 comes out at about 0.22.
  const double v = static_cast<double>(dac) / 63.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Adds one displayed frame to the step: its sums, its still and dark runs, and the flash count
// over a sliding second.
void tallyShown(StepTally& s, const ShownFrame& f) {
  const std::uint32_t frame = s.framesShown++;
  s.brightness += f.brightness;
  s.colours += f.colours;
  const bool dark = f.brightness < darkBrightness;
  s.framesDark += dark;
  s.darkRun = dark ? s.darkRun + 1 : 0;
  s.longestDark = std::max(s.longestDark, s.darkRun);
  // The first frame of a step has no predecessor within the step, so it counts as neither changed
  // nor still. The report therefore divides the changes by one frame less.
  if (frame > 0) {
    s.framesChanged += f.visiblyChanged;
    s.stillRun = f.visiblyChanged ? 0 : s.stillRun + 1;
    s.longestStill = std::max(s.longestStill, s.stillRun);
  }
  // A turning point once the luminance has come back by the flash step from
  // its last extreme: each such change is half a flash.
  const double l = f.luminance;
  if (frame == 0) s.low = s.high = l;
  s.low = std::min(s.low, l);
  s.high = std::max(s.high, l);
  // Luminances 0.05, 0.20, 0.08 give a rise of 0.15 and then a fall of 0.12: two changes, one
  // flash. Restarting both extremes at each change makes the next one measure from there, and the
  // direction test keeps a long rise from counting twice.
  if (s.direction <= 0 && l - s.low >= flashLuminance) {
    s.direction = 1;
    s.low = s.high = l;
    s.changeFrames.push_back(frame);
  } else if (s.direction >= 0 && s.high - l >= flashLuminance) {
    s.direction = -1;
    s.low = s.high = l;
    s.changeFrames.push_back(frame);
  }
  const auto second = static_cast<std::uint32_t>(std::lround(1.0 / frameSeconds));
  // If a second is 70 frames, a change in frame 10 drops out at frame 80, so the queue holds the
  // changes of the last 70 frames.
  while (!s.changeFrames.empty() && s.changeFrames.front() + second <= frame)
    s.changeFrames.pop_front();
  // Only a strictly larger count replaces the old one, so the earliest of equally busy seconds is
  // reported.
  if (s.changeFrames.size() > s.mostChangesInASecond) {
    s.mostChangesInASecond = s.changeFrames.size();
    s.mostChangesAt = frame;
  }
}

}  // namespace

// Compares the frame with the previous one by displayed colour, each through its own DAC values. A
// palette change alone thus counts as a change, and a new index of the same colour does not. The
// pixels and DAC values are kept for the next call.
ShownFrame ShownFrames::measure(const std::uint8_t* pixels, const std::uint8_t* dac) {
  ShownFrame f;
  std::array<double, 256> luma{}, light{};
  for (int i = 0; i < 256; ++i) {
    const int r = dac[3 * i] & 63, g = dac[3 * i + 1] & 63, b = dac[3 * i + 2] & 63;
    // Brightness weighs the DAC values as they are, while luminance weighs them in linear light;
    // both run from 0 to 1.
    luma[static_cast<std::size_t>(i)] = (0.299 * r + 0.587 * g + 0.114 * b) / 63.0;
    light[static_cast<std::size_t>(i)] =
        0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  }
  std::array<std::uint32_t, 256> uses{};
  int changed = 0;
  for (std::size_t p = 0; p < pixels_.size(); ++p) {
    const std::uint8_t now = pixels[p];
    ++uses[now];
    if (!any_) continue;
    const std::uint8_t before = pixels_[p];
    for (int c = 0; c < 3; ++c) {
      const int a = dac[3 * now + c] & 63, b = dac_[3u * before + static_cast<unsigned>(c)] & 63;
      if (std::abs(a - b) >= visibleStep) {
        ++changed;
        // One differing component is enough, and leaving the loop here counts the pixel once.
        break;
      }
    }
  }
  // One bit for each of the 2^18 possible DAC colours, so palette entries that hold the same
  // colour count once. White packs to 262143, the last bit.
  std::bitset<1 << 18> seen;
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t n = uses[static_cast<std::size_t>(i)];
    if (n == 0) continue;
    // Each entry is weighted by the number of its pixels; the division by the pixel count below
    // turns the sum into a mean.
    f.brightness += n * luma[static_cast<std::size_t>(i)];
    f.luminance += n * light[static_cast<std::size_t>(i)];
    const std::size_t colour = static_cast<std::size_t>(
        (dac[3 * i] & 63) << 12 | (dac[3 * i + 1] & 63) << 6 | (dac[3 * i + 2] & 63));
    if (!seen[colour]) ++f.colours;
    seen[colour] = true;
  }
  f.brightness /= static_cast<double>(pixels_.size());
  f.luminance /= static_cast<double>(pixels_.size());
  f.visiblyChanged = any_ && changed >= visiblePixels;
  // These copies must follow the comparison above, which still needs the previous frame.
  std::copy(pixels, pixels + pixels_.size(), pixels_.begin());
  std::copy(dac, dac + dac_.size(), dac_.begin());
  any_ = true;
  return f;
}

// The queries must be saved before they are replaced, since the wrappers call the saved ones. For
// the same reason this may not run again while the wrappers are in place: they would be saved as
// the real queries and call themselves without end.
void showReportStart() {
  report = Report{};
  report.show = music;
  music.channelLevel = reportedLevel;
  music.endTestDone = reportedEndTest;
  timelineStepStarted = stepStarted;
}

void showReportFrame(const std::uint8_t* pixels, const std::uint8_t* dac) {
  // Measured even before the first step, so the stored previous frame is always the one displayed
  // last.
  const ShownFrame f = report.shown.measure(pixels, dac);
  if (report.step > 0) tallyShown(current(), f);
}

std::string showReportText() {
  std::string out;
  char line[300];
  for (int k = 1; k <= stepCount; ++k) {
    const StepTally& s = report.steps[static_cast<std::size_t>(k)];
    // A step that never started has no threshold tallies, so the loop over its table below must
    // not be reached.
    if (!s.started) continue;
    const auto share = [](double part, double whole) {
      return whole > 0 ? 100.0 * part / whole : 0.0;
    };
    // Taken as at least 1, so a step without shown frames prints zeros instead of dividing by 0.
    const double shown = std::max(1u, s.framesShown);
    std::snprintf(line, sizeof line,
                  "step %2d  orders %3d..%3d  %6.1f s .. %6.1f s (%5.1f s)  %5u frames drawn, "
                  "%5u shown\n",
                  k, s.firstOrder, s.lastOrder, seconds(s.start), seconds(s.end),
                  seconds(s.end - s.start), s.framesDrawn, s.framesShown);
    out += line;
    // Two changes make one flash, so 5 changes within a second print as 2.5.
    std::snprintf(line, sizeof line,
                  "    shown: %5.1f%% changed visibly, longest still %4.1f s; brightness %5.1f%%, "
                  "%5.1f%% dark, longest dark %4.1f s; %5.1f colours; flashes %3.1f a second at "
                  "most (the second to %.1f s)\n",
                  share(s.framesChanged, std::max(1.0, shown - 1)), s.longestStill * frameSeconds,
                  100.0 * s.brightness / shown, share(s.framesDark, shown),
                  s.longestDark * frameSeconds, s.colours / shown,
                  static_cast<double>(s.mostChangesInASecond) / 2.0,
                  seconds(s.start) + s.mostChangesAt * frameSeconds);
    out += line;
    for (int c = 0; c < reportChannels; ++c) {
      const ChannelTally& t = s.channels[static_cast<std::size_t>(c)];
      if (t.reads == 0) continue;
      std::snprintf(line, sizeof line, "    channel %2d  mean level %5.1f  (%llu reads)\n", c,
                    static_cast<double>(t.sum) / static_cast<double>(t.reads),
                    static_cast<unsigned long long>(t.reads));
      out += line;
    }
    const auto& tests = thresholdsOf(k);
    for (std::size_t i = 0; i < tests.size(); ++i) {
      const ThresholdTally& t = s.thresholds[i];
      // A test of channels the step's scenes never read did not happen.
      bool read = true;
      for (const int ch : tests[i].channels)
        read = read && s.channels[static_cast<std::size_t>(ch)].reads > 0;
      // The time check also keeps the crossings per second from dividing by 0.
      if (!read || t.seconds <= 0) continue;
      std::string channels;
      for (const int c : tests[i].channels)
        channels += (channels.empty() ? "" : "+") + std::to_string(c);
      // The longest wait includes the one still open when the step ended, so a threshold that was
      // never crossed shows its whole time in range.
      std::snprintf(line, sizeof line,
                    "    %-10s %s %3d  orders %3d..%3d  %5u times, %4.2f a second, longest wait "
                    "%4.1f s  (%s)\n",
                    ("ch " + channels).c_str(), tests[i].exact ? "==" : "> ", tests[i].value,
                    tests[i].first, tests[i].last, t.crossings, t.crossings / t.seconds,
                    std::max(t.longestWait, t.sinceCrossing), tests[i].meaning);
      out += line;
    }
  }
  return out;
}
