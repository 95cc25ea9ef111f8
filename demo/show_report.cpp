#include "demo/show_report.h"

#include <array>
#include <cstdio>
#include <vector>

#include "demo/music_queries.h"
#include "demo/timeline.h"
#include "platform/pc_clock.h"

namespace {

constexpr int reportChannels = 16;
constexpr int stepCount = 21;

// What a scene tests of the levels: the sum of some channels above a value,
// or (exact) equal to it.
struct Threshold {
  std::vector<int> channels;
  int value;
  bool exact = false;
  const char* meaning;
};

// The tests of each step's scenes, as the scenes make them.
const std::vector<Threshold>& thresholdsOf(int step) {
  static const std::array<std::vector<Threshold>, stepCount + 1> table = {{
      {},
      {},
      {{{7}, 1, false, "square shown"}},
      {{{0, 1, 2}, 127, false, "spots move"}},
      {{{7}, 1, false, "square shown"}},
      {{{1}, 31, false, "bars speed up in order 19"}},
      {},
      {{{1}, 15, false, "tiles turn"}, {{2}, 15, false, "tiles turn"}},
      {{{6}, 15, false, "cone turns"},
       {{1}, 22, false, "cone drifts"},
       {{3}, 22, false, "cone drifts"}},
      {{{6, 7}, 15, false, "waves move"}, {{10}, 11, false, "second wave moves"}},
      {{{6, 7}, 7, false, "diamonds lit"}},
      {{{1}, 64, true, "triangle swings"}, {{3}, 31, false, "triangle turns"}},
      {{{1}, 7, false, "tiles turn"}, {{3}, 7, false, "tiles turn"}},
      {{{7}, 32, false, "logo bumps"},
       {{7}, 28, false, "bars change"},
       {{6}, 22, false, "logo circles"}},
      {{{7, 5}, 15, false, "square jumps"}},
      {{{1}, 15, false, "interlude moves"}},
      {{{5, 2, 1}, 63, false, "disc wobbles"}},
      {{{5, 3, 1}, 63, false, "warp moves"}},
      {{{0}, 5, false, "edge wire widens"}},
      {{{0}, 3, false, "bar 0 shown"},
       {{1}, 3, false, "bar 1 shown"},
       {{2}, 3, false, "bar 2 shown"},
       {{3}, 3, false, "bar 3 shown"}},
      {{{1}, 54, false, "picture flashes"}},
      {{{1}, 15, false, "interlude moves"}},
  }};
  return table[static_cast<std::size_t>(step)];
}

struct ChannelTally {
  std::uint64_t reads = 0;
  std::uint64_t sum = 0;
};

struct StepTally {
  bool started = false;
  platform::Time start = 0, end = 0;
  int firstOrder = 0, lastOrder = 0;
  std::uint32_t framesDrawn = 0, drawnChanged = 0;
  std::uint32_t framesShown = 0, framesChanged = 0;
  std::array<ChannelTally, reportChannels> channels{};
  std::vector<std::uint32_t> crossings;
  std::vector<bool> wasMet;
};

struct Report {
  std::array<StepTally, stepCount + 1> steps{};
  int step = 0;
  std::array<int, reportChannels> frameLevels{};
  std::uint64_t lastHash = 0;
  std::uint64_t hashAtEndTest = 0;
  bool anyFrame = false;
  MusicQueries show{};
};
Report report;

StepTally& current() {
  return report.steps[static_cast<std::size_t>(report.step)];
}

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

void reportedEndTest() {
  report.show.endTestDone();
  if (report.step == 0) return;
  StepTally& s = current();
  ++s.framesDrawn;
  // The newest displayed frame, against the one at the previous end test.
  if (report.lastHash != report.hashAtEndTest) ++s.drawnChanged;
  report.hashAtEndTest = report.lastHash;
  s.lastOrder = report.show.currentOrder();
  s.end = pc::machineTime();
  const auto& tests = thresholdsOf(report.step);
  for (std::size_t i = 0; i < tests.size(); ++i) {
    int sum = 0;
    for (const int c : tests[i].channels) sum += report.frameLevels[static_cast<std::size_t>(c)];
    const bool met = tests[i].exact ? sum == tests[i].value : sum > tests[i].value;
    if (met && !s.wasMet[i]) ++s.crossings[i];
    s.wasMet[i] = met;
  }
}

void stepStarted(int step) {
  report.step = step;
  StepTally& s = current();
  s.started = true;
  s.start = s.end = pc::machineTime();
  s.firstOrder = s.lastOrder = report.show.currentOrder();
  s.crossings.assign(thresholdsOf(step).size(), 0);
  s.wasMet.assign(thresholdsOf(step).size(), false);
  report.frameLevels.fill(0);
}

double seconds(platform::Time t) {
  return static_cast<double>(t) / static_cast<double>(platform::psPerSecond);
}

}  // namespace

void showReportStart() {
  report = Report{};
  report.show = music;
  music.channelLevel = reportedLevel;
  music.endTestDone = reportedEndTest;
  timelineStepStarted = stepStarted;
}

void showReportFrame(std::uint64_t frameHash) {
  if (report.step > 0) {
    StepTally& s = current();
    ++s.framesShown;
    if (report.anyFrame && frameHash != report.lastHash) ++s.framesChanged;
  }
  report.anyFrame = true;
  report.lastHash = frameHash;
}

std::string showReportText() {
  std::string out;
  char line[200];
  for (int k = 1; k <= stepCount; ++k) {
    const StepTally& s = report.steps[static_cast<std::size_t>(k)];
    if (!s.started) continue;
    const auto share = [](std::uint32_t part, std::uint32_t whole) {
      return whole ? 100.0 * part / whole : 0.0;
    };
    std::snprintf(line, sizeof line,
                  "step %2d  orders %3d..%3d  %6.1f s .. %6.1f s (%5.1f s)  %5u frames drawn, "
                  "%5.1f%% changed; %5u shown, %5.1f%% changed\n",
                  k, s.firstOrder, s.lastOrder, seconds(s.start), seconds(s.end),
                  seconds(s.end - s.start), s.framesDrawn, share(s.drawnChanged, s.framesDrawn),
                  s.framesShown, share(s.framesChanged, s.framesShown));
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
      // A test of channels the step's scenes never read did not happen.
      bool read = true;
      for (const int ch : tests[i].channels)
        read = read && s.channels[static_cast<std::size_t>(ch)].reads > 0;
      if (!read) continue;
      std::string channels;
      for (const int c : tests[i].channels)
        channels += (channels.empty() ? "" : "+") + std::to_string(c);
      std::snprintf(line, sizeof line, "    %-10s %s %3d  %5u times  (%s)\n",
                    ("ch " + channels).c_str(), tests[i].exact ? "==" : "> ", tests[i].value,
                    s.crossings[i], tests[i].meaning);
      out += line;
    }
  }
  return out;
}
