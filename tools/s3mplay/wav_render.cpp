#include "tools/s3mplay/wav_render.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <vector>

#include "host/card_sound.h"
#include "host/resampler.h"
#include "host/show_run.h"
#include "host/wav_file.h"
#include "player/replay/queries.h"
#include "player/replay/replay.h"

namespace replaytool {

namespace {
constexpr double longestSongSeconds = 3600;
// A render without --seconds ends on the first whole step after the song
// wraps.
constexpr platform::Time step = platform::psPerMillisecond;
constexpr platform::Time longestStep = platform::psPerSecond;

}  // namespace

double renderWav(platform::Machine& machine, const std::filesystem::path& out,
                 std::optional<double> seconds, std::optional<int> rateHz) {
  const int fileRate = rateHz.value_or(static_cast<int>(std::lround(machine.gf1().outputRateHz())));
  host::WavFile wav(out, fileRate);
  std::optional<host::Resampler> resampler;
  if (rateHz) resampler.emplace(*rateHz);
  std::vector<std::int16_t> resampled;
  host::CardSoundConnection sound(
      machine, [&](const std::int16_t* stereo, std::size_t frames, double cardRate) {
        if (!resampler) {
          wav.write(stereo, frames);
          return;
        }
        const std::span<const std::int16_t> piece =
            resampler->convert(stereo, frames, cardRate, resampled);
        wav.write(piece.data(), piece.size() / 2);
      });
  const platform::Time begin = machine.clock().now();
  const auto end = begin + static_cast<platform::Time>(seconds.value_or(longestSongSeconds) *
                                                       static_cast<double>(platform::psPerSecond));
  startPlayback(255, 36, 1);
  host::StallWatch stall;
  bool stalled = false;
  try {
    // From event to event: the song changes only in its interrupts, and the
    // card renders in as few pieces as they allow. A second at most, so that
    // a song that stands still is noticed even with nothing scheduled.
    for (;;) {
      const platform::Time next = machine.waitForNextEvent(end, longestStep);
      if (next == end) break;
      if (!seconds && loopCount() != 0) {
        machine.waitUntil(std::min(end, begin + (next - begin + step - 1) / step * step));
        break;
      }
      if (stall.stalled(next, host::ShowPosition{currentOrder(), currentRow()})) {
        stalled = true;
        break;
      }
    }
  } catch (const platform::MachineStopped&) {
    // Stopped by a signal: the file ends here.
  }
  {
    std::lock_guard lock(machine.busLock());
    machine.clock().sync();
  }
  sound.close();
  if (resampler) {
    resampled.clear();
    resampler->drain(resampled);
    wav.write(resampled.data(), resampled.size() / 2);
  }
  wav.finish();
  if (stalled) throw StalledSong(stall.describe());
  return static_cast<double>(machine.clock().now() - begin) /
         static_cast<double>(platform::psPerSecond);
}

}  // namespace replaytool
