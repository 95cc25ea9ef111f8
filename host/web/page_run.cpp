#include "host/web/page_run.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "host/card_sound.h"
#include "host/flash_limiter.h"
#include "host/frame_image.h"
#include "host/show_steps.h"
#include "host/web/sound_resampler.h"
#include "platform/pc_binding.h"

namespace host::web {

namespace {

// `machine` is set once the machine stands: the program writes only after that.
platform::Machine::Config pageMachine(const PageOptions& options, PageLink& page,
                                      platform::Machine* const& machine) {
  platform::Machine::Config config;
  config.realTime = false;
  config.dos.dataDir = options.show.run.dataDir;
  if (options.show.run.ultrasnd) config.dos.ultrasnd = *options.show.run.ultrasnd;
  if (options.show.run.timeOfDay) {
    const auto time = parseTimeOfDay(*options.show.run.timeOfDay);
    if (!time)
      throw std::runtime_error("time of day not HH:MM:SS.hh: " + *options.show.run.timeOfDay);
    config.dos.startTime = *time;
  } else {
    // Playing, the generator's seed comes from the viewer's time of day, as it
    // did from the PC's; a test run starts the day where demo --hashes does.
    config.dos.hostTime = options.play;
  }
  config.dos.standardOutput = [&page, &machine](std::string_view text) {
    page.text(text, machine ? toSeconds(machine->clock().now()) : 0);
  };
  return config;
}

void hashLine(std::string& lines, std::int64_t index, ShowPosition position, std::uint64_t hash) {
  char line[64];
  std::snprintf(line, sizeof line, "%" PRId64 " %d %d %016" PRIx64 "\n", index, position.order,
                position.row, hash);
  lines += line;
}

constexpr std::int64_t progressEvery = 700;

}  // namespace

double toSeconds(platform::Time t) {
  return static_cast<double>(t) / static_cast<double>(platform::psPerSecond);
}

PageRunEnd runOnPage(const PageOptions& options, const Program& program,
                     const PositionQuery& position, PageLink& page) {
  platform::Machine* built = nullptr;
  platform::Machine machine(pageMachine(options, page, built));
  built = &machine;
  PageRunEnd result;

  SoundResampler resampler(options.soundRateHz);
  std::vector<float> sound;
  const auto connectSound = [&] {
    connectCardSound(machine, [&](const std::int16_t* stereo, std::size_t frames, double rate) {
      resampler.process(stereo, frames, rate, sound);
    });
  };
  bool jumping = options.play && options.toStep > 0;
  if (options.play && !jumping) connectSound();
  StepListener steps([&](int step) {
    if (!options.play) return;
    const double now = toSeconds(machine.clock().now());
    if (jumping && step >= options.toStep) {
      jumping = false;
      connectSound();
      page.reached(now);
    }
    if (!jumping) page.step(step, now);
  });
  // The gentler picture, from the frame the viewer asks for it on.
  std::unique_ptr<FlashLimiter> limiter;
  std::vector<std::uint8_t> rgb(rgbFrameBytes);

  machine.setFrameSink([&](const platform::Frame& frame) {
    const std::int64_t index = result.frames++;
    const ShowPosition where = position ? position() : ShowPosition{};
    if (!options.play) {
      hashLine(result.hashes, index, where, frameHash(frame.pixels, frame.dac));
      if (options.drawFrame == index) page.frame(index, frame, where);
      if (result.frames % progressEvery == 0) page.progress(result.frames);
      if (result.frames == options.frameLimit) machine.stop();
      return;
    }
    // Going ahead to a step: nothing is shown or heard, nothing waits.
    if (jumping) return;
    if (!page.reduceFlashing()) {
      limiter.reset();
    } else if (!limiter) {
      limiter = std::make_unique<FlashLimiter>();
    }
    if (limiter) {
      toRgb(frame.pixels, frame.dac, rgb.data());
      page.frameRgb(index, frame, limiter->present(rgb.data()), where);
    } else {
      page.frame(index, frame, where);
    }
    // The sound made so far goes out before any wait, so the page never runs dry.
    page.sound(sound.data(), sound.size() / 2);
    sound.clear();
    const double due = toSeconds(frame.time) - options.leadSeconds;
    while (page.heardSeconds() < due && !page.stopRequested()) page.waitUntilHeard(due);
    if (page.stopRequested()) {
      machine.stop();
      return;
    }
    const std::vector<std::uint8_t> keys = page.takeKeys();
    if (keys.empty()) return;
    std::lock_guard lock(machine.busLock());
    for (const std::uint8_t code : keys) machine.keyboard().keyEvent(code);
  });
  scheduleScript(machine, options.show);

  pc::MachineBinding binding(machine);
  result.end = runProgram(program);
  if (options.play) {
    connectCardSound(machine, nullptr);
    page.sound(sound.data(), sound.size() / 2);
  }
  result.seconds = toSeconds(machine.clock().now());
  return result;
}

}  // namespace host::web
