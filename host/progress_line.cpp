/*
 * Turns a song order, the emulated time and the wall time into one line of progress. update() may
 * be called for each frame: it decides whether a line is due, by time on a terminal and by tenths
 * of the show or elapsed time in a file. finish() skips that test, so the last figures are written
 * however recent the line before.
 */
#include "host/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace host {

namespace {

// The last order position of each of the timeline's 21 steps (its last scene's).
constexpr std::array<int, 21> stepLastOrders = {3,  7,  11, 15,  19,  23,  27,  39,  43,  51, 71,
                                                75, 87, 99, 103, 119, 123, 127, 135, 144, 148};

constexpr auto redrawEvery = std::chrono::milliseconds(250);
// Into a file, a slow run still shows it moves: a line at least this often.
constexpr auto logEvery = std::chrono::seconds(5);

}  // namespace

// Finds the first step whose last order is not below `order`: 3 gives step 1, 4 gives step 2, 28
// to 39 give step 8, and 149 or more stays at 21.
int timelineStepAt(int order) {
  const auto it = std::lower_bound(stepLastOrders.begin(), stepLastOrders.end(), order);
  if (it == stepLastOrders.end()) return static_cast<int>(stepLastOrders.size());
  return static_cast<int>(std::distance(stepLastOrders.begin(), it)) + 1;
}

// Divides by 149, one more than the last order, and rounds down: 74 gives 49, 75 gives 50, and 148
// gives 99, so the last order still playing is not yet 100.
int showPercentAt(int order) {
  return std::clamp(order * 100 / (stepLastOrders.back() + 1), 0, 100);
}

ProgressLine::ProgressLine(std::FILE* out, std::string label)
    : out_(out), label_(std::move(label)), terminal_(isatty(fileno(out)) == 1) {}

std::string ProgressLine::text(const std::string& label, platform::Time emulated,
                               ShowPosition position, double wallSeconds) {
  const double seconds = static_cast<double>(emulated) / static_cast<double>(platform::psPerSecond);
  char speed[32] = "-";
  // Too short a wall time would give a meaningless ratio or a division by zero, so the dash stays.
  if (wallSeconds > 0.01) std::snprintf(speed, sizeof speed, "%.1fx", seconds / wallSeconds);
  const int whole = static_cast<int>(seconds);
  char line[160];
  std::snprintf(line, sizeof line,
                "%s: step %d/21, order %d, %d%%, %d:%02d of the show, %s real time", label.c_str(),
                timelineStepAt(position.order), position.order, showPercentAt(position.order),
                whole / 60, whole % 60, speed);
  return line;
}

void ProgressLine::update(platform::Time emulated, ShowPosition position) {
  const auto now = Clock::now();
  if (terminal_) {
    if (now - lastPrint_ < redrawEvery) return;
  } else {
    const int tenth = showPercentAt(position.order) / 10;
    // lastTenth_ starts at -1, which no percentage gives, so the first call writes a line.
    if (tenth == lastTenth_ && now - lastPrint_ < logEvery) return;
    lastTenth_ = tenth;
  }
  lastPrint_ = now;
  print(emulated, position, false);
}

void ProgressLine::finish(platform::Time emulated, ShowPosition position) {
  print(emulated, position, true);
}

void ProgressLine::print(platform::Time emulated, ShowPosition position, bool last) {
  const double wall = std::chrono::duration<double>(Clock::now() - startWall_).count();
  const std::string line = text(label_, emulated, position, wall);
  if (terminal_) {
    // The erase to the line's end clears what a longer line left behind.
    std::fprintf(out_, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
}

}  // namespace host
