/*
 * Turns a finished song and its modelled level frames into text: a short summary, a table per
 * section and a frame-by-frame script. levelReport groups consecutive orders by section name, then
 * calls statsFor for each channel of the group, which scans the whole frame list and keeps the
 * frames inside the order range. Times come from secondsAtOrder, and an order's end is taken as
 * the start of the one after it. Nothing here changes the song or keeps state between calls.
 */
#include "tools/songmaker/report.h"

#include <algorithm>
#include <cstdio>

namespace songmaker {

namespace {

// Formats minutes and seconds with one decimal: 125.3 gives 125 / 60 = 2 minutes with 5.3 seconds
// left, padded to 2:05.3.
std::string clock(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%04.1f", static_cast<int>(seconds) / 60,
                seconds - 60.0 * (static_cast<int>(seconds) / 60));
  return text;
}

}  // namespace

ChannelStats statsFor(const std::vector<LevelFrame>& frames, int channel, int first, int last) {
  ChannelStats stats;
  int count = 0;
  // The fields hold running totals until the division below; levels 0, 30, 40 and 64 end as mean
  // 33.5, above28 0.75, above32 0.5 and at64 0.25.
  for (const LevelFrame& f : frames) {
    if (f.order < first || f.order > last) continue;
    const int v = f.level[static_cast<std::size_t>(channel)];
    ++count;
    stats.mean += v;
    stats.peak = std::max(stats.peak, v);
    stats.above1 += v > 1;
    stats.above28 += v > 28;
    stats.above32 += v > 32;
    stats.above54 += v > 54;
    stats.at64 += v == 64;
  }
  // With no frame in the range the figures stay 0, which also avoids a division by zero.
  if (count == 0) return stats;
  // The peak is left out because it is a maximum, not a sum.
  for (double* share :
       {&stats.mean, &stats.above1, &stats.above28, &stats.above32, &stats.above54, &stats.at64})
    *share /= count;
  return stats;
}

std::string summaryReport(const Song& song, std::size_t moduleBytes) {
  std::size_t sampleBytes = 0;
  for (const Sample& s : song.samples) sampleBytes += s.data.size();
  const int orders = static_cast<int>(song.orders.size());
  char text[512];
  std::snprintf(text, sizeof text,
                "channels %d, orders %d, patterns %zu, instruments %zu, sample bytes %zu, "
                "module bytes %zu\nlength %s (speed %d, tempo %d, %.3f s a pattern); "
                "order 148 ends at %s\n",
                song.channels(), orders, song.patterns.size(), song.samples.size(), sampleBytes,
                moduleBytes, clock(secondsAtOrder(song, orders)).c_str(), song.speed, song.tempo,
                secondsAtOrder(song, 1), clock(secondsAtOrder(song, 149)).c_str());
  return text;
}

std::string frameScript(const std::vector<LevelFrame>& frames) {
  std::string out = "# order row esc level0..level15, one line per display frame (modelled)\n";
  for (const LevelFrame& f : frames) {
    out += std::to_string(f.order) + ' ' + std::to_string(f.row) + " 0";
    for (int level : f.level) out += ' ' + std::to_string(level);
    out += '\n';
  }
  return out;
}

std::string levelReport(const Song& song, const std::vector<LevelFrame>& frames) {
  std::string out;
  std::size_t first = 0;
  while (first < song.orderSections.size()) {
    // Extends the run while the name stays the same: a, a, b gives orders 0-1 and then 2-2.
    // Neighbouring sections that share a name come out as one block.
    std::size_t last = first;
    while (last + 1 < song.orderSections.size() &&
           song.orderSections[last + 1] == song.orderSections[first])
      ++last;
    char head[160];
    std::snprintf(head, sizeof head, "section %s: orders %zu-%zu, %s-%s\n",
                  song.orderSections[first].c_str(), first, last,
                  clock(secondsAtOrder(song, static_cast<int>(first))).c_str(),
                  clock(secondsAtOrder(song, static_cast<int>(last + 1))).c_str());
    out += head;
    out += "  ch  mean peak   >1%  >28%  >32%  >54%  =64%\n";
    for (int ch = 0; ch < song.channels(); ++ch) {
      const ChannelStats s = statsFor(frames, ch, static_cast<int>(first), static_cast<int>(last));
      char line[128];
      std::snprintf(line, sizeof line, "  %2d  %4.1f  %3d  %4.0f  %4.0f  %4.0f  %4.0f  %4.0f\n", ch,
                    s.mean, s.peak, 100 * s.above1, 100 * s.above28, 100 * s.above32,
                    100 * s.above54, 100 * s.at64);
      out += line;
    }
    first = last + 1;
  }
  return out;
}

}  // namespace songmaker
