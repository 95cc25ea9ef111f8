/*
 * Collects, while the show runs, what its scenes read from the music and what the screen shows,
 * and then prints the totals by timeline step. showReportStart() puts counting wrappers in place
 * of two music queries and hooks the start of a step. During a frame reportedLevel() notes the
 * levels read; reportedEndTest() then weighs them against the step's thresholds, and
 * showReportFrame() measures the shown picture. They share one global report, so showReportStart()
 * must come before the show and showReportText() after it.
 */
#include "host/show_report.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "demo/music_queries.h"
#include "demo/scenes/bar_scene.h"
#include "demo/scenes/blob_scene.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/flash_scene.h"
#include "demo/scenes/interference_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/level_bar_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "demo/scenes/ripple_scene.h"
#include "demo/scenes/strip_scene.h"
#include "demo/scenes/stripe_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/scenes/wire_scene.h"
#include "demo/timeline.h"
#include "host/flash_limiter.h"
#include "host/flash_meter.h"
#include "host/frame_image.h"
#include "platform/pc_clock.h"
#include "platform/vga.h"

namespace {

constexpr int reportChannels = 16;
// Seconds one shown frame lasts, which turns runs of frames into times in the printed text.
constexpr double frameSeconds =
    static_cast<double>(platform::vgaDotsPerFrame) / static_cast<double>(platform::vgaDotClockHz);
// A screen whose mean brightness is below this is nearly black.
constexpr double darkBrightness = 0.04;

// What a scene reacts to: the sum of some channels above a value, or (exact)
// equal to it, while the order lies in first..last.
struct Threshold {
  std::vector<int> channels;
  int value;
  bool exact;
  int first, last;
  const char* meaning;
};

// The orders a scene of a step plays: from the order after the one the
// scene before it played to, to its own last order.
struct Orders {
  int first, last;
};

// Steps count from 1 but the timeline array from 0, hence step - 1 for this step and step - 2 for
// the one before. If a step's scenes end at orders 9 and 14, the second plays 10..14 and the next
// step's first scene begins at 15. A step without a second scene has no run function there, so its
// first scene's end counts.
Orders ordersOf(int step, bool second) {
  const TimelineStep& s = timelineSteps[step - 1];
  if (second) return {s.first.endOrder + 1, s.second.endOrder};
  if (step == 1) return {0, s.first.endOrder};
  const TimelineStep& before = timelineSteps[step - 2];
  const TimelineScene& last = before.second.run ? before.second : before.first;
  return {last.endOrder + 1, s.first.endOrder};
}

// The comparison is strict, so callers that mean "from n on" pass n - 1. With a shift of 4 they
// pass 15, and 16 is the first level that counts, the first that does not shift down to zero.
Threshold above(std::vector<int> channels, int value, Orders orders, const char* meaning) {
  return {std::move(channels), value, false, orders.first, orders.last, meaning};
}

template <std::size_t N>
std::vector<int> channelsOf(const std::array<std::uint16_t, N>& channels) {
  return {channels.begin(), channels.end()};
}

// A sum listed lowest channel first. The report lists the lens's, waves',
// spots', rows' and diamonds' channels so, and the other sums in the order
// their scenes read them.
template <std::size_t N>
std::vector<int> lowestFirst(const std::array<std::uint16_t, N>& channels) {
  // The order changes only how the channels are printed, as the sum is the same either way.
  std::vector<int> sorted = channelsOf(channels);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// The highest level at which a reaction that grows with the level gives less than `steps`.
template <typename Reaction>
int belowSteps(int steps, Reaction reaction) {
  // Made to pair with above(): the first level past the result gives at least `steps`. For a
  // square over 100 and 4 steps, 19 gives 3 and 20 gives 4, so the result is 19. The reaction must
  // reach `steps` at some level, or the loop does not end; the squares below must do so by level
  // 255, after which they wrap.
  int level = 0;
  while (reaction(level + 1) < steps) ++level;
  return level;
}

// The square is cut to 16 bits before the shift: 255 squared is 65025 and fits, 256 squared
// becomes 0.
int shiftedSquare(int level, int shift) {
  return static_cast<std::uint16_t>(level * level) >> shift;
}

int squareOver(int level, int divisor) {
  return static_cast<std::uint16_t>(level * level) / divisor;
}

// Levels at which a smooth reaction shows, chosen for the report: a level
// above `heard` is a note, `brightSquare` a square that stands out, a wire
// jumping once in `oftenFrames` frames jumps often, bands sliding
// `fastSteps` a frame slide fast, a disc wobbling at `fasterTimes` its least
// speed wobbles faster; the others are levels where the scene's picture has
// visibly changed.
constexpr int heard = 1;
constexpr int brightSquare = 40;
constexpr int oftenFrames = 16;
constexpr int fastSteps = 4;
constexpr int fasterTimes = 4;
constexpr int slicedAbove = 15;
constexpr int grownAbove = 15;
constexpr int litAbove = 15;

// The random interludes' tile zoom runs calm; the triangles turn with their own channel.
std::vector<Threshold> interludeThresholds(int step) {
  const Orders orders = ordersOf(step, false);
  return {above({tileZoomCalmChannels[0]}, (1 << tileZoomCalmShift) - 1, orders, "tiles turn"),
          above({triangleTurnChannel}, (1 << triangleTurnShift) - 1, orders, "triangles turn")};
}

// The reactions of each step's scenes, from the scenes' own constants and,
// where a scene reacts smoothly, from the level at which its reaction shows.
std::array<std::vector<Threshold>, timelineStepCount + 1> buildThresholds() {
  // Each channel of the tile zoom turns its own zoom.
  const auto tiles = [](int step, const std::array<std::uint16_t, 2>& channels, int shift) {
    std::vector<Threshold> tests;
    for (const std::uint16_t c : channels)
      tests.push_back(above({c}, (1 << shift) - 1, ordersOf(step, false), "tiles turn"));
    return tests;
  };
  // Passes once the level is within oftenFrames of wireJumpOdds: a level of wireJumpOdds - 16 is
  // the first to count.
  const auto wireJumps = [](Orders orders) {
    return above({wireJumpChannel}, wireJumpOdds - oftenFrames - 1, orders, "wire jumps often");
  };
  // The first level above this makes the square over the divisor reach fasterTimes the least step;
  // warpFastest below does the same for the greatest step.
  const auto ringFaster = belowSteps(fasterTimes * ringLeastSteps,
                                     [](int level) { return squareOver(level, ringWarpDivisor); });
  const auto warpFastest =
      belowSteps(warpMostSteps, [](int level) { return squareOver(level, ringWarpDivisor); });

  // Indexed by step number from 1, so element 0 stays empty.
  std::array<std::vector<Threshold>, timelineStepCount + 1> table;
  table[1] = {above(lowestFirst(mirrorWarpChannels), mirrorWarpTurnStep - 1, ordersOf(1, false),
                    "lens turns"),
              above(lowestFirst(mirrorWarpChannels), 2 * mirrorWarpTurnStep - 1, ordersOf(1, false),
                    "lens turns faster")};
  table[2] = {above({rippleSquareChannel}, rippleSquareAbove, ordersOf(2, false), "square shown"),
              above(lowestFirst(rippleChannels), rippleSwellStep - 1, ordersOf(2, false),
                    "waves swell faster")};
  table[3] = {above(lowestFirst(blobChannels), blobMoveStep - 1, ordersOf(3, false), "spots move")};
  table[4] = {above({stripSquareChannel}, stripSquareAbove, ordersOf(4, false), "square shown"),
              above({stripSquareChannel}, brightSquare, ordersOf(4, false), "square bright")};
  // The speed-up is tested in a single order, not over the whole step, so its rate and waits cover
  // that order alone.
  table[5] = {
      above({barShiftChannel}, heard, ordersOf(5, false), "bars jump"),
      above({barRushChannel}, barRushStep - 1, {barRushOrder, barRushOrder}, "bars speed up")};
  table[6] = {wireJumps(ordersOf(6, false))};
  table[7] = tiles(7, tileZoomCalmChannels, tileZoomCalmShift);
  // The highest level whose shifted square is still zero. With a shift of 6, 7 gives 49 >> 6 = 0
  // and 8 gives 64 >> 6 = 1, so the result is 7.
  const auto turns = [](int shift) {
    return belowSteps(1, [=](int l) { return shiftedSquare(l, shift); });
  };
  table[8] = {
      above({coneTurnChannel}, turns(coneTurnShift), ordersOf(8, false), "cone turns"),
      above({stripeFlowChannel}, turns(stripeFlowShift), ordersOf(8, true), "stripes flow")};
  table[9] = {
      above(lowestFirst(interferenceRowChannels),
            belowSteps(fastSteps, [](int l) { return squareOver(l, interferenceRowDivisor); }),
            ordersOf(9, false), "rows slide fast"),
      above({interferenceColumnChannel},
            belowSteps(fastSteps, [](int l) { return squareOver(l, interferenceColumnDivisor); }),
            ordersOf(9, false), "columns slide fast")};
  table[10] = {above(
      lowestFirst(diamondChannels),
      belowSteps(1 << diamondRampShift, [](int l) { return shiftedSquare(l, diamondLoudShift); }),
      ordersOf(10, false), "diamonds white")};
  const Orders triangles = ordersOf(11, true);
  // The entry for triangleStepChannel is written out in full because above() cannot make an exact
  // test: it is met at that one level, not at higher ones.
  table[11] = {
      above({coneDriftChannel}, turns(coneBandShift), ordersOf(11, false), "cone drifts"),
      above({coneBandChannel}, turns(coneBandShift), ordersOf(11, false), "band moves"),
      {{triangleStepChannel},
       triangleStepLevel,
       true,
       triangles.first,
       triangles.last,
       "triangles step"},
      above({triangleTurnChannel}, (1 << triangleTurnShift) - 1, triangles, "triangles turn")};
  table[12] = tiles(12, tileZoomLivelyChannels, tileZoomLivelyShift);
  // The rectangles circle faster than the least step of one a frame.
  table[13] = {
      above({logoJumpChannel}, logoJumpAbove, ordersOf(13, false), "rectangles jump apart"),
      above({logoCircleChannel},
            belowSteps(2, [](int l) { return shiftedSquare(l, logoCircleShift); }),
            ordersOf(13, false), "rectangles circle faster"),
      above({crossingBarsChannel}, crossingBarsAbove, ordersOf(13, true), "a bar changes")};
  const int reverses = columnRevealDriftStep << columnRevealDriftShift;
  table[14] = {
      above({columnRevealSliceChannel}, slicedAbove, ordersOf(14, false), "disc sliced"),
      above({columnRevealDriftChannels[0]}, reverses, ordersOf(14, false), "drift reverses"),
      above({columnRevealDriftChannels[1]}, reverses, ordersOf(14, false), "drift reverses"),
      above(channelsOf(jumpingSquareChannels), (1 << jumpingSquareShift) - 1, ordersOf(14, true),
            "square jumps left")};
  table[15] = interludeThresholds(15);
  table[16] = {
      above(channelsOf(ringWarpChannelsA), ringFaster, ordersOf(16, false), "disc wobbles faster"),
      above(channelsOf(ringWarpChannelsB), ringFaster, ordersOf(16, false), "disc wobbles faster")};
  table[17] = {above(channelsOf(ringWarpChannelsA), warpFastest, ordersOf(17, false),
                     "streaks flow fastest"),
               above(channelsOf(ringWarpChannelsB), warpFastest, ordersOf(17, false),
                     "streaks flow fastest")};
  table[18] = {above({wireEdgeChannel}, grownAbove, ordersOf(18, false), "edge bars grow"),
               wireJumps(ordersOf(18, false))};
  static constexpr const char* bars[] = {"bar 0 lit", "bar 1 lit", "bar 2 lit", "bar 3 lit"};
  // The loop uses one index for channel and label, so a change in the number of bars must come
  // with new labels.
  static_assert(std::size(bars) == levelBarChannels);
  for (int c = 0; c < levelBarChannels; ++c)
    table[19].push_back(above({c}, litAbove, ordersOf(19, false), bars[c]));
  table[20] = {above({flashChannel}, flashAbove, ordersOf(20, false), "picture flashes")};
  table[21] = interludeThresholds(21);
  return table;
}

const std::vector<Threshold>& thresholdsOf(int step) {
  // Built on first use and then kept, so the references handed out stay valid and an index into a
  // step's list always means the same test.
  static const std::array<std::vector<Threshold>, timelineStepCount + 1> table = buildThresholds();
  return table[static_cast<std::size_t>(step)];
}

struct ChannelTally {
  std::uint64_t reads = 0;
  std::uint64_t sum = 0;
};

// `met` holds the outcome of the last end test inside the threshold's orders, and a crossing is
// counted when it turns from false to true. Outside those orders it is left as it was.
struct ThresholdTally {
  std::uint32_t crossings = 0;
  bool met = false;
  bool inRange = false;
  double seconds = 0;        // time spent in the threshold's orders
  double sinceCrossing = 0;  // time in range since the last crossing (or the start)
  double longestWait = 0;
};

struct StepTally {
  bool started = false;
  // `lastEndTest` begins at the step's start, so the first elapsed time is measured from there.
  platform::Time start = 0, end = 0, lastEndTest = 0;
  int firstOrder = 0, lastOrder = 0;
  std::uint32_t framesDrawn = 0;
  std::array<ChannelTally, reportChannels> channels{};
  std::vector<ThresholdTally> thresholds;

  // What was shown.
  std::uint32_t framesShown = 0, framesChanged = 0, framesDark = 0;
  double brightness = 0, colours = 0;
  // Each pair is the run going on now, which falls back to 0 when it breaks, and the longest run
  // so far.
  std::uint32_t stillRun = 0, longestStill = 0, darkRun = 0, longestDark = 0;
  // Flashes over the quarters of the screen: the most changes in a second
  // that ended in the step, and the shown frame that ended it.
  int mostChangesInASecond = 0;
  std::uint32_t mostChangesAt = 0;
  // The same of what the gentler picture presents, and its frames held back.
  int gentlerMostChanges = 0;
  std::int64_t firstFrame = 0;  // the step's first shown frame, of the whole run
  std::uint32_t framesHeldBack = 0;
};

struct Report {
  std::array<StepTally, timelineStepCount + 1> steps{};
  // 0 until the first step starts; the hooks then pass calls on without tallying.
  int step = 0;
  // The last level read on each channel. It is not cleared between frames, so a channel a scene
  // skips for a frame keeps its earlier level in the sums.
  std::array<int, reportChannels> frameLevels{};
  ShownFrames shown;
  host::FlashMeter flashes;
  host::FlashLimiter gentler;
  host::FlashMeter gentlerFlashes;
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(host::rgbFrameBytes);
  // The show's own queries, saved so that the wrappers can call through to them.
  MusicQueries show{};
};
// The hooks are plain functions with no object of their own, so what they gather lives here.
Report report;

StepTally& current() {
  return report.steps[static_cast<std::size_t>(report.step)];
}

// Hands the show the level unchanged, so counting does not alter what the scenes do. It must ask
// report.show: music.channelLevel is this very function while the report runs. Each read enters
// the mean, but the thresholds see just the last one of a frame.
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

void reportedEndTest() {
  // The show's own hook runs first and in any case, even before a step has begun.
  report.show.endTestDone();
  if (report.step == 0) return;
  StepTally& s = current();
  ++s.framesDrawn;
  const platform::Time now = pc::machineTime();
  const double elapsed = seconds(now - s.lastEndTest);
  s.lastEndTest = s.end = now;
  s.lastOrder = report.show.currentOrder();
  const auto& tests = thresholdsOf(report.step);
  for (std::size_t i = 0; i < tests.size(); ++i) {
    ThresholdTally& t = s.thresholds[i];
    const bool inRange = s.lastOrder >= tests[i].first && s.lastOrder <= tests[i].last;
    // Time counts only if the previous end test was in range too, so the stretch that leads into
    // the range is left out of the rate and the waits.
    if (inRange && t.inRange) {
      t.seconds += elapsed;
      t.sinceCrossing += elapsed;
    }
    t.inRange = inRange;
    if (!inRange) continue;
    int sum = 0;
    for (const int c : tests[i].channels) sum += report.frameLevels[static_cast<std::size_t>(c)];
    const bool met = tests[i].exact ? sum == tests[i].value : sum > tests[i].value;
    // Only the rise counts, not each frame above the value. Against "above 15", the sums 10, 20,
    // 25, 5, 18 make two crossings, at 20 and at 18. The wait that ends here is compared before it
    // is reset.
    if (met && !t.met) {
      ++t.crossings;
      t.longestWait = std::max(t.longestWait, t.sinceCrossing);
      t.sinceCrossing = 0;
    }
    t.met = met;
  }
}

void stepStarted(int step) {
  report.step = step;
  StepTally& s = current();
  s.started = true;
  s.start = s.end = s.lastEndTest = pc::machineTime();
  s.firstOrder = s.lastOrder = report.show.currentOrder();
  // Marks where this step begins in the flash meter's count, so that earlier changes are not
  // charged to it.
  s.firstFrame = report.flashes.frames();
  // One tally for each threshold, in the same order: reportedEndTest() and showReportText() walk
  // both lists with one index.
  s.thresholds.assign(thresholdsOf(step).size(), ThresholdTally{});
  // Levels left from the step before must not meet this step's thresholds.
  report.frameLevels.fill(0);
}

void tallyShown(StepTally& s, const ShownFrame& f, int flashChanges) {
  // The index counts from 0 within the step, and mostChangesAt keeps it for the printed time.
  const std::uint32_t frame = s.framesShown++;
  s.brightness += f.brightness;
  s.colours += f.colours;
  const bool dark = f.brightness < darkBrightness;
  s.framesDark += dark;
  s.darkRun = dark ? s.darkRun + 1 : 0;
  s.longestDark = std::max(s.longestDark, s.darkRun);
  // The step's first frame was compared with the picture of the step before, so it counts as
  // neither changed nor still.
  if (frame > 0) {
    s.framesChanged += f.visiblyChanged;
    s.stillRun = f.visiblyChanged ? 0 : s.stillRun + 1;
    s.longestStill = std::max(s.longestStill, s.stillRun);
  }
  // Strictly greater, so of several equal seconds the earliest is reported.
  if (flashChanges > s.mostChangesInASecond) {
    s.mostChangesInASecond = flashChanges;
    s.mostChangesAt = frame;
  }
}

}  // namespace

// Compares the colours the pixels show, not their indices: a palette change alone can make a
// picture count as changed, and a new index with the same colour does not. `pixels` must hold a
// whole screen and `dac` 256 entries of three bytes, of which the low six bits count.
ShownFrame ShownFrames::measure(const std::uint8_t* pixels, const std::uint8_t* dac) {
  ShownFrame f;
  std::array<double, 256> luma{};
  for (int i = 0; i < 256; ++i) {
    const int r = dac[3 * i] & 63, g = dac[3 * i + 1] & 63, b = dac[3 * i + 2] & 63;
    // The weights add up to 1, so dividing by 63 gives 0 for black and 1 for full white.
    luma[static_cast<std::size_t>(i)] = (0.299 * r + 0.587 * g + 0.114 * b) / 63.0;
  }
  std::array<std::uint32_t, 256> uses{};
  int changed = 0;
  for (std::size_t p = 0; p < pixels_.size(); ++p) {
    const std::uint8_t now = pixels[p];
    ++uses[now];
    // The first picture has nothing to be compared with, but its pixels still count towards
    // brightness and colours.
    if (!any_) continue;
    const std::uint8_t before = pixels_[p];
    for (int c = 0; c < 3; ++c) {
      const int a = dac[3 * now + c] & 63, b = dac_[3u * before + static_cast<unsigned>(c)] & 63;
      // One component that differs enough is sufficient; the break keeps a pixel from counting
      // more than once.
      if (std::abs(a - b) >= visibleStep) {
        ++changed;
        break;
      }
    }
  }
  // One bit for each 18-bit colour, six bits a component: (1, 2, 3) is bit 4096 + 128 + 3 = 4227.
  // Palette entries that hold the same colour are thus counted once.
  std::bitset<1 << 18> seen;
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t n = uses[static_cast<std::size_t>(i)];
    if (n == 0) continue;
    // Weighted by the number of pixels that use the entry; the division after the loop makes it
    // the screen's mean.
    f.brightness += n * luma[static_cast<std::size_t>(i)];
    const std::size_t colour = static_cast<std::size_t>(
        (dac[3 * i] & 63) << 12 | (dac[3 * i + 1] & 63) << 6 | (dac[3 * i + 2] & 63));
    if (!seen[colour]) ++f.colours;
    seen[colour] = true;
  }
  f.brightness /= static_cast<double>(pixels_.size());
  f.visiblyChanged = any_ && changed >= visiblePixels;
  // Stored only now, as the comparison above needed the old picture. The palette goes with it,
  // since the old indices mean nothing without it.
  std::copy(pixels, pixels + pixels_.size(), pixels_.begin());
  std::copy(dac, dac + dac_.size(), dac_.begin());
  any_ = true;
  return f;
}

void showReportStart() {
  report = Report{};
  // Copied before the hooks go in. `music` must hold the show's own queries at this call; if it
  // held these wrappers, they would call themselves without end.
  report.show = music;
  music.channelLevel = reportedLevel;
  music.endTestDone = reportedEndTest;
  timelineStepStarted = stepStarted;
}

void showReportFrame(const std::uint8_t* pixels, const std::uint8_t* dac) {
  const ShownFrame f = report.shown.measure(pixels, dac);
  // The meters and the limiter work from earlier frames, so they are fed before the step test
  // below, even while no step has started.
  report.flashes.add(host::regionLuminances(host::cellLuminances(pixels, dac)));
  host::toRgb(pixels, dac, report.rgb.data());
  // The limiter takes RGB, not indices and palette, hence the conversion just before. Its picture
  // goes to a meter of its own, which allows the two to be compared.
  const std::uint8_t* gentle = report.gentler.present(report.rgb.data());
  report.gentlerFlashes.add(host::regionLuminances(host::cellLuminances(gentle)));
  if (report.step == 0) return;
  StepTally& s = current();
  // A change counts in the step it happened in.
  tallyShown(s, f, report.flashes.changesInLastSecond(s.firstFrame));
  s.gentlerMostChanges =
      std::max(s.gentlerMostChanges, report.gentlerFlashes.changesInLastSecond(s.firstFrame));
  // A share below 1 marks a frame that was held back; the comparison adds 1 or 0.
  s.framesHeldBack += report.gentler.lastShare() < 1;
}

std::string showReportText() {
  std::string out;
  char line[300];
  for (int k = 1; k <= timelineStepCount; ++k) {
    const StepTally& s = report.steps[static_cast<std::size_t>(k)];
    if (!s.started) continue;
    const auto share = [](double part, double whole) {
      return whole > 0 ? 100.0 * part / whole : 0.0;
    };
    // At least 1, so a step that ended before a frame was shown prints zeros instead of dividing
    // by zero.
    const double shown = std::max(1u, s.framesShown);
    std::snprintf(line, sizeof line,
                  "step %2d  orders %3d..%3d  %6.1f s .. %6.1f s (%5.1f s)  %5u frames drawn, "
                  "%5u shown\n",
                  k, s.firstOrder, s.lastOrder, seconds(s.start), seconds(s.end),
                  seconds(s.end - s.start), s.framesDrawn, s.framesShown);
    out += line;
    // Changed frames are taken as a share of shown - 1, because the first was not compared. A
    // flash is a pair of opposite changes, so the count is halved: 7 changes print as 3.5.
    std::snprintf(line, sizeof line,
                  "    shown: %5.1f%% changed visibly, longest still %4.1f s; brightness %5.1f%%, "
                  "%5.1f%% dark, longest dark %4.1f s; %5.1f colours; flashes over a quarter of "
                  "the screen %3.1f a second at most (the second to %.1f s)\n",
                  share(s.framesChanged, std::max(1.0, shown - 1)), s.longestStill * frameSeconds,
                  100.0 * s.brightness / shown, share(s.framesDark, shown),
                  s.longestDark * frameSeconds, s.colours / shown,
                  static_cast<double>(s.mostChangesInASecond) / 2.0,
                  seconds(s.start) + s.mostChangesAt * frameSeconds);
    out += line;
    for (int c = 0; c < reportChannels; ++c) {
      const ChannelTally& t = s.channels[static_cast<std::size_t>(c)];
      // Channels the step did not read are left out, which also keeps the mean from dividing by
      // zero.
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
      // Without time spent in the threshold's orders there is no rate to give, and the division
      // below would be by zero.
      if (!read || t.seconds <= 0) continue;
      std::string channels;
      for (const int c : tests[i].channels)
        channels += (channels.empty() ? "" : "+") + std::to_string(c);
      // The rate is over the time in the threshold's orders, not the whole step: 12 crossings in 8
      // seconds print as 1.50. The wait still open at the end counts too, so a reaction that never
      // came shows the full time as its longest wait.
      std::snprintf(line, sizeof line,
                    "    %-10s %s %3d  orders %3d..%3d  %5u times, %4.2f a second, longest wait "
                    "%4.1f s  (%s)\n",
                    ("ch " + channels).c_str(), tests[i].exact ? "==" : "> ", tests[i].value,
                    tests[i].first, tests[i].last, t.crossings, t.crossings / t.seconds,
                    std::max(t.longestWait, t.sinceCrossing), tests[i].meaning);
      out += line;
    }
  }
  out +=
      "\nflashes a second over a quarter of the screen in the worst second of each step (the "
      "rule allows 3): as the show has them, as --reduce-flashing presents them, and the share "
      "of frames that mode held back\n  step  show  gentler  held back\n";
  for (int k = 1; k <= timelineStepCount; ++k) {
    const StepTally& s = report.steps[static_cast<std::size_t>(k)];
    if (!s.started) continue;
    // Changes are halved into flashes as above. 30 frames held back of 600 shown print as 5.0%.
    std::snprintf(line, sizeof line, "  %4d  %4.1f  %7.1f  %8.1f%%\n", k,
                  s.mostChangesInASecond / 2.0, s.gentlerMostChanges / 2.0,
                  100.0 * s.framesHeldBack / std::max(1u, s.framesShown));
    out += line;
  }
  return out;
}
