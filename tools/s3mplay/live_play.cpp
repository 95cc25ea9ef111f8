/*
 * Plays one loaded song interactively: a clock is started for the machine, the caller's callback
 * loads the song, and a loop then handles keys, end conditions and the status display until one of
 * them ends it. Seeking, pausing and the status go through the player's global state, while the
 * playing time is worked out here from the machine's emulated clock. The clock must run before the
 * load, and playback starts only when the load succeeds.
 */
#include "tools/s3mplay/live_play.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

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
  // Rounds up, so that only level 0 is blank: 1 gives 71 / 64 = 1, 32 gives 319 / 64 = 4 and 64
  // gives 575 / 64 = 8. The index is not checked, so level must lie within 0 to maxLevel.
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
  // The name is cut or padded to 28 characters, so the columns after it stay in place from song to
  // song.
  std::snprintf(head, sizeof head, "%-28.28s  order %3u/%-3u row %2u  ", song.name, currentOrder(),
                song.orderCount, currentRow());
  std::string line = head;
  for (int c = 0; c < processedChannels(); ++c)
    line += levelBar(channelLevel(static_cast<std::uint16_t>(c)));
  return line;
}

namespace {

// Seconds of emulated time spent playing, pauses left out.
class PlayTime {
 public:
  explicit PlayTime(platform::Time begin) : begin_(begin) {}
  void pause(platform::Time now) {
    pausedAt_ = now;
    paused_ = true;
  }
  void resume(platform::Time now) {
    // A resume without a pause before it adds nothing.
    if (paused_) pausedFor_ += now - pausedAt_;
    paused_ = false;
  }
  double seconds(platform::Time now) const {
    // While paused, the time stands at the moment of the pause. Begun at 10 s, paused at 14 and
    // resumed at 20, the clock's 25 s gives 25 - 10 - 6 = 9 s played.
    const platform::Time end = paused_ ? pausedAt_ : now;
    return static_cast<double>(end - begin_ - pausedFor_) /
           static_cast<double>(platform::psPerSecond);
  }

 private:
  platform::Time begin_;
  platform::Time pausedAt_ = 0;
  platform::Time pausedFor_ = 0;
  bool paused_ = false;
};

// Seeks by one order position, within the order list.
void seekOrder(int step) {
  // Worked out as a signed int, so a step back from order 0 gives -1 and is refused instead of
  // wrapping to 65535.
  const int target = int{currentOrder()} + step;
  if (target >= 0 && target < orderCount()) setPosition(static_cast<std::uint16_t>(target));
}

}  // namespace

LiveEnd playLive(platform::Machine& machine, const std::function<bool()>& load,
                 std::optional<double> seconds, TerminalKeys& keys) {
  LiveClock clock(machine);
  if (!load()) return LiveEnd::notPlayable;
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  PlayTime time(machine.clock().now());
  startPlayback(255, 36, 1);
  LiveEnd end = LiveEnd::played;
  int shown = 0;
  bool playing = true;
  bool paused = false;
  // The status line, and while the song stands still a word why.
  const auto status = [&paused] { return statusLine() + (paused ? "  paused" : ""); };
  for (;;) {
    for (const Key key : keys.wait(statusEvery)) {
      if (key == Key::previousOrder) seekOrder(-1);
      if (key == Key::nextOrder) seekOrder(+1);
      if (key == Key::pause) {
        paused = togglePause() != 0;
        if (paused) {
          time.pause(machine.clock().now());
        } else {
          time.resume(machine.clock().now());
        }
      }
      // The end stays LiveEnd::played, so the caller goes on to its next file.
      if (key == Key::nextFile) playing = false;
      if (key == Key::quit) {
        end = LiveEnd::quit;
        playing = false;
      }
    }
    if (keys.endSignal() != 0) {
      end = LiveEnd::quit;
      playing = false;
    }
    const double played = time.seconds(machine.clock().now());
    // With a time given, a wrap does not end the song; without one, the first wrap does.
    if (seconds ? played >= *seconds : loopCount() != 0) playing = false;
    if (!playing) break;
    if (terminal) {
      // Clearing to the end of the line removes a leftover "paused" once the song goes on.
      std::printf("\r%s\033[K", status().c_str());
      std::fflush(stdout);
    } else if (++shown % 10 == 0) {
      std::printf("%s\n", status().c_str());
    }
  }
  // The last position, on a line of its own.
  std::printf(terminal ? "\r%s\n" : "%s\n", statusLine().c_str());
  std::fflush(stdout);
  stopPlayback();
  return end;
}

}  // namespace replaytool
