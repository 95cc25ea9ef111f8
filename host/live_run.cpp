#include "host/live_run.h"

#include <SDL2/SDL.h>

#include <atomic>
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
#include "host/window.h"
#include "platform/pc.h"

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

}  // namespace

int runLive(const ShowOptions& options, const Program& program) {
  platform::Machine::Config config = machineConfig(options.run);
  config.realTime = true;
  // The generator's seed comes from the host's time of day, as it did from the PC's.
  config.dos.hostTime = !options.run.timeOfDay;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<Window> window;
  try {
    machine = std::make_unique<platform::Machine>(config);
    window = std::make_unique<Window>(Window::Settings{options.fullscreen, options.squarePixels});
  } catch (const std::exception& e) {
    std::cerr << "demo: " << e.what()
              << (window ? "" : " (use --record FILE to render the show into a video)") << '\n';
    return 1;
  }

  const Uint32 frameEvent = SDL_RegisterEvents(2);
  const Uint32 endEvent = frameEvent + 1;
  FrameMailbox mailbox;
  std::int64_t shownFrames = 0;  // the show's thread's count
  machine->setFrameSink([&](const platform::Frame& frame) {
    if (mailbox.put(frame, shownFrames++)) {
      SDL_Event event{};
      event.type = frameEvent;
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
    event.type = endEvent;
    SDL_PushEvent(&event);
  });
  std::unique_ptr<HostClock> hostClock;
  if (audio) {
    audio->start();
  } else {
    hostClock = std::make_unique<HostClock>(*machine);
  }

  PresentLog presentLog;
  bool running = true;
  while (running) {
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) continue;
    do {
      if (event.type == endEvent) {
        running = false;
      } else if (event.type == SDL_QUIT ||
                 (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        // At once: the window goes, the show unwinds from its next wait.
        window->hide();
        machine->stop();
        running = false;
      } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        const bool pressed = event.type == SDL_KEYDOWN;
        for (const std::uint8_t code : keyEventBytes(event.key.keysym.scancode, pressed)) {
          machine->keyboard().keyEvent(code);
        }
        if (pressed && !event.key.repeat && isFullscreenKey(event.key)) window->toggleFullscreen();
        if (pressed && !event.key.repeat && event.key.keysym.scancode == SDL_SCANCODE_F12) {
          if (const FrameImage* frame = mailbox.latest())
            saveScreenshot(*frame, options.screenshotDir);
        }
      } else if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          window->redraw();
        }
      }
    } while (running && SDL_PollEvent(&event));
    if (const FrameImage* frame = mailbox.take()) {
      window->show(*frame);
      presentLog.presented();
    }
  }

  show.join();
  hostClock.reset();
  if (audio) connectCardSound(*machine, nullptr);
  audio.reset();
  window.reset();
  if (!outcome.error.empty()) {
    std::cerr << "demo: " << outcome.error << '\n';
    return 1;
  }
  return outcome.end.exitCode;
}

}  // namespace host
