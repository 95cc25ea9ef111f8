#include "tools/s3mplay/wav_render.h"

#include <cmath>
#include <mutex>

#include "host/card_sound.h"
#include "host/wav_file.h"
#include "player/replay/replay.h"

namespace replaytool {

namespace {
constexpr double longestSongSeconds = 3600;
constexpr platform::Time step = platform::psPerMillisecond;
}  // namespace

double renderWav(platform::Machine& machine, const std::filesystem::path& out,
                 std::optional<double> seconds) {
  host::WavFile wav(out, static_cast<int>(std::lround(machine.gf1().outputRateHz())));
  host::connectCardSound(machine, [&wav](const std::int16_t* stereo, std::size_t frames, double) {
    wav.write(stereo, frames);
  });
  const platform::Time begin = machine.clock().now();
  const auto end = begin + static_cast<platform::Time>(seconds.value_or(longestSongSeconds) *
                                                       static_cast<double>(platform::psPerSecond));
  startPlayback(255, 36, 1);
  for (platform::Time t = begin; t < end;) {
    t = std::min(t + step, end);
    machine.waitUntil(t);
    if (!seconds && loopCount() != 0) break;
  }
  {
    std::lock_guard lock(machine.busLock());
    machine.gf1().renderTo(machine.clock().now());
  }
  host::connectCardSound(machine, nullptr);
  wav.finish();
  return static_cast<double>(machine.clock().now() - begin) /
         static_cast<double>(platform::psPerSecond);
}

}  // namespace replaytool
