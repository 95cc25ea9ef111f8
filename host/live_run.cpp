#include "host/live_run.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/audio_output.h"
#include "host/card_sound.h"
#include "host/frame_mailbox.h"
#include "host/host_clock.h"
#include "host/key_map.h"
#include "host/png_file.h"
#include "host/present_log.h"
#include "host/present_pacer.h"
#include "host/window.h"
#include "platform/pc_binding.h"

namespace host {

namespace {

struct ShowOutcome {
  ProgramEnd end;
  std::string error;  // a failure inside the run, empty if none
};

bool isFullscreenKey(const SDL_KeyboardEvent& key) {
  return key.keysym.scancode == SDL_SCANCODE_F11 ||
         (key.keysym.scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT) != 0);
}

// The events the show's thread sends the window's.
struct LiveEvents {
  Uint32 frame;  // a new frame waits in the mailbox
  Uint32 end;    // the show has ended
};

void saveScreenshot(const FrameImage& frame, const std::string& folder) {
  char name[40];
  std::snprintf(name, sizeof name, "screenshot-%06" PRId64 ".png", frame.index);
  const std::filesystem::path path = std::filesystem::path(folder) / name;
  std::vector<std::uint8_t> rgb(rgbFrameBytes);
  toRgb(frame.pixels.data(), frame.dac.data(), rgb.data());
  try {
    writePng(path, rgb.data(), frameWidth, frameHeight);
    std::cerr << "demo: screenshot " << path.string() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "demo: " << e.what() << '\n';
  }
}

// Events, keys and presents, until the show ends or the window is closed.
void runWindow(Window& window, platform::Machine& machine, FrameMailbox& mailbox,
               const LiveEvents& events, const std::string& screenshotDir) {
  using Clock = PresentPacer::Clock;
  PresentPacer pacer(window.presentWaitsForRefresh() ? Clock::duration::zero()
                                                     : window.refreshPeriod());
  PresentLog presentLog;
  bool frameWaiting = false;
  bool running = true;
  const auto handle = [&](const SDL_Event& event) {
    if (event.type == events.frame) {
      frameWaiting = true;
    } else if (event.type == events.end) {
      running = false;
    } else if (event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      // At once: the window goes, the show unwinds from its next wait.
      window.hide();
      machine.stop();
      running = false;
    } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      const bool pressed = event.type == SDL_KEYDOWN;
      for (const std::uint8_t code : keyEventBytes(event.key.keysym.scancode, pressed)) {
        machine.keyboard().keyEvent(code);
      }
      if (pressed && !event.key.repeat && isFullscreenKey(event.key)) window.toggleFullscreen();
      if (pressed && !event.key.repeat && event.key.keysym.scancode == SDL_SCANCODE_F12) {
        if (const FrameImage* frame = mailbox.latest()) saveScreenshot(*frame, screenshotDir);
      }
    } else if (event.type == SDL_WINDOWEVENT) {
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        window.redraw();
      }
    }
  };
  while (running) {
    // With a frame waiting, only until the display takes the next picture.
    SDL_Event event;
    bool got = false;
    if (!frameWaiting) {
      got = SDL_WaitEvent(&event) == 1;
    } else {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pacer.waitFrom(Clock::now()));
      got = (wait.count() > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(wait.count()))
                              : SDL_PollEvent(&event)) == 1;
    }
    while (running && got) {
      handle(event);
      got = SDL_PollEvent(&event) == 1;
    }
    const auto now = Clock::now();
    if (running && frameWaiting && pacer.waitFrom(now) == Clock::duration::zero()) {
      if (const FrameImage* frame = mailbox.take()) {
        window.show(*frame);
        presentLog.presented();
      }
      pacer.presented(now);
      frameWaiting = false;
    }
  }
}

}  // namespace

int runLive(const ShowOptions& options, const Program& program) {
  platform::Machine::Config config = machineConfig(options.run);
  config.realTime = true;
  // The generator's seed comes from the host's time of day, as it did from the PC's.
  config.dos.hostTime = !options.run.timeOfDay;
  const char* const recordHint = " (use --record FILE to render the show into a video)";
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<VideoSystem> video;
  try {
    machine = std::make_unique<platform::Machine>(config);
    video = std::make_unique<VideoSystem>();
  } catch (const std::exception& e) {
    std::cerr << "demo: " << e.what() << recordHint << '\n';
    return 1;
  }
  noteMissingCard("demo", *machine);
  warnAboutDataFiles("demo", *machine, options.run);

  const Uint32 firstEvent = SDL_RegisterEvents(2);
  const LiveEvents events{firstEvent, firstEvent + 1};
  FrameMailbox mailbox;
  std::int64_t shownFrames = 0;  // the show's thread's count
  machine->setFrameSink([&](const platform::Frame& frame) {
    if (mailbox.put(frame, shownFrames++)) {
      SDL_Event event{};
      event.type = events.frame;
      SDL_PushEvent(&event);
    }
  });
  scheduleScript(*machine, options);

  std::unique_ptr<AudioOutput> audio;
  if (!options.noSound) {
    try {
      audio = std::make_unique<AudioOutput>(*machine);
      connectCardSound(*machine,
                       [out = audio.get()](const std::int16_t* stereo, std::size_t frames,
                                           double rate) { out->cardSound(stereo, frames, rate); });
    } catch (const AudioUnavailable& e) {
      std::cerr << "demo: no sound device (" << e.what() << "); the show plays silent\n";
    }
  }

  // Bound until the clock stops: the show's interrupt handlers may still run
  // on the clock's thread after the show itself has unwound.
  pc::MachineBinding binding(*machine);
  ShowOutcome outcome;
  std::thread show([&] {
    try {
      outcome.end = runProgram(program);
    } catch (const std::exception& e) {
      outcome.error = e.what();
    }
    SDL_Event event{};
    event.type = events.end;
    SDL_PushEvent(&event);
  });
  std::unique_ptr<HostClock> hostClock;
  if (audio) {
    audio->start();
  } else {
    hostClock = std::make_unique<HostClock>(*machine);
  }

  // The window and its renderer are made while the show starts up: the
  // renderer may take a tenth of a second to choose, and the show's first
  // frame need not wait for it.
  std::string windowError;
  try {
    Window window(*video, Window::Settings{options.fullscreen, options.squarePixels});
    runWindow(window, *machine, mailbox, events, options.screenshotDir);
  } catch (const std::exception& e) {
    windowError = e.what();
    machine->stop();
  }

  show.join();
  hostClock.reset();
  if (audio) connectCardSound(*machine, nullptr);
  audio.reset();
  if (!windowError.empty()) {
    std::cerr << "demo: " << windowError << recordHint << '\n';
    return 1;
  }
  if (!outcome.error.empty()) {
    std::cerr << "demo: " << outcome.error << '\n';
    return 1;
  }
  // As offline: a show that never reached graphics mode (its music did not
  // load) failed, whatever exit code the show itself gave.
  if (!outcome.end.stopped && shownFrames == 0) {
    std::cerr << "demo: the show ended before its first frame in graphics mode\n";
    return 1;
  }
  return outcome.end.exitCode;
}

}  // namespace host
