#include "tools/s3mplay/live_play.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "host/audio_output.h"
#include "host/card_sound.h"
#include "host/host_clock.h"
#include "player/replay/replay.h"
#include "player/song.h"

namespace replaytool {

namespace {

constexpr auto statusEvery = std::chrono::milliseconds(100);
constexpr int maxLevel = 64;

// Nine steps of a bar, from nothing to full.
const char* levelBar(int level) {
  static const char* const bars[] = {" ",      "\u2581", "\u2582", "\u2583", "\u2584",
                                     "\u2585", "\u2586", "\u2587", "\u2588"};
  return bars[(level * 8 + maxLevel - 1) / maxLevel];
}

// Keeps the clock running: the sound device's callback, or the host's clock.
class LiveClock {
 public:
  explicit LiveClock(platform::Machine& machine) {
    try {
      audio_.emplace(machine);
      host::connectCardSound(machine,
                             [this](const std::int16_t* stereo, std::size_t frames, double rate) {
                               audio_->cardSound(stereo, frames, rate);
                             });
      audio_->start();
    } catch (const host::AudioUnavailable& e) {
      std::cerr << "s3mplay: no sound device (" << e.what() << "); playing silently\n";
      audio_.reset();
      clock_.emplace(machine);
    }
  }

 private:
  std::optional<host::AudioOutput> audio_;
  std::optional<host::HostClock> clock_;
};

}  // namespace

std::string statusLine() {
  char head[96];
  std::snprintf(head, sizeof head, "%-28.28s  order %3u/%-3u row %2u  ", song.name, currentOrder(),
                song.orderCount, currentRow());
  std::string line = head;
  for (int c = 0; c < processedChannels(); ++c)
    line += levelBar(channelLevel(static_cast<std::uint16_t>(c)));
  return line;
}

bool playLive(platform::Machine& machine, const std::function<bool()>& load,
              std::optional<double> seconds) {
  LiveClock clock(machine);
  if (!load()) return false;
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  const platform::Time begin = machine.clock().now();
  startPlayback(255, 36, 1);
  int shown = 0;
  for (;;) {
    std::this_thread::sleep_for(statusEvery);
    const double played = static_cast<double>(machine.clock().now() - begin) /
                          static_cast<double>(platform::psPerSecond);
    if (seconds ? played >= *seconds : loopCount() != 0) break;
    if (terminal) {
      std::printf("\r%s", statusLine().c_str());
      std::fflush(stdout);
    } else if (++shown % 10 == 0) {
      std::printf("%s\n", statusLine().c_str());
    }
  }
  // The last position, on a line of its own.
  std::printf(terminal ? "\r%s\n" : "%s\n", statusLine().c_str());
  stopPlayback();
  return true;
}

}  // namespace replaytool
