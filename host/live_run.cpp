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

#include "host/flash_limiter.h"
#include "host/frame_mailbox.h"
#include "host/key_map.h"
#include "host/live_show.h"
#include "host/png_file.h"
#include "host/present_log.h"
#include "host/present_pacer.h"
#include "host/show_name.h"
#include "host/window.h"
#include "host/window_sign.h"

namespace host {

namespace {

constexpr const char* flashingNotice =
    "demo: photosensitivity warning: the show flashes, in places up to 7 times a second over a "
    "quarter of the screen; --reduce-flashing presents it with at most 3 flashes a second";
constexpr const char* reducedFlashingNotice =
    "demo: photosensitivity: the picture is held to at most 3 flashes a second over any quarter "
    "of the screen (--reduce-flashing)";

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
    // Made when the first screenshot is taken, as --frames makes its folder.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    writePng(path, rgb.data(), frameWidth, frameHeight);
    std::cerr << "demo: screenshot " << path.string() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "demo: " << e.what() << '\n';
  }
}

// The runs of the program the window shows one after the other: the first
// from power-on, then one for each jump, and how the picture is presented.
class LiveShows {
 public:
  LiveShows(const ShowOptions& options, const Program& program, FrameMailbox& mailbox,
            LiveEvents events) {
    setup_.options = &options;
    setup_.config = machineConfig(options.run);
    setup_.config.realTime = true;
    // The generator's seed comes from the host's time of day, as it did from
    // the PC's; taken once, every run after a jump has the same.
    if (!options.run.timeOfDay) setup_.config.dos.startTime = platform::hostTimeOfDay();
    setup_.program = program;
    setup_.mailbox = &mailbox;
    setup_.events = events;
    setup_.sound = !options.noSound;
    show_ = std::make_unique<LiveShow>(setup_);
    if (options.reduceFlashing) limiter_ = std::make_unique<FlashLimiter>();
  }

  LiveShow& current() { return *show_; }
  bool isCurrent(const SDL_Event& event) const { return event.user.code == setup_.run; }

  // Runs the program again up to the start of `step` (0: from power-on in real time).
  void jumpTo(int step) {
    show_.reset();
    ++setup_.run;
    setup_.toStep = step;
    // A device that was not there the first time is not looked for again.
    setup_.sound = setup_.sound && soundMissing_.empty();
    show_ = std::make_unique<LiveShow>(setup_);
    show_->start();
  }

  void noteSound() {
    soundMissing_ = show_->soundMissing();
    if (!soundMissing_.empty())
      std::cerr << "demo: no sound device (" << soundMissing_ << "); the show plays silent\n";
  }

  void present(Window& window, const FrameImage& frame) {
    if (!limiter_) {
      window.show(frame);
      return;
    }
    toRgb(frame.pixels.data(), frame.dac.data(), rgb_.data());
    window.show(limiter_->present(rgb_.data()));
  }

 private:
  LiveShow::Setup setup_;
  std::unique_ptr<LiveShow> show_;
  std::string soundMissing_;
  std::unique_ptr<FlashLimiter> limiter_;
  std::vector<std::uint8_t> rgb_ = std::vector<std::uint8_t>(rgbFrameBytes);
};

// The window's title: the show's name, and what the keys have done; while
// the show stands still (paused, or jumping) its last frame shows darkened
// with the word over it.
void nameWindow(Window& window, LiveShow& show, const FrameMailbox& mailbox) {
  const char* word = show.jumping() ? "jumping\u2026" : show.paused() ? "paused" : nullptr;
  window.setTitle(word ? std::string(showName) + " \u2014 " + word : std::string(showName));
  const FrameImage* last = mailbox.latest();
  if (!word || !last) return;
  std::vector<std::uint8_t> rgb(rgbFrameBytes);
  toRgb(last->pixels.data(), last->dac.data(), rgb.data());
  drawSign(rgb.data(), word);
  window.show(rgb.data());
}

// A key the window keeps: pause, or a jump between the timeline's steps.
void windowKey(WindowKey key, LiveShows& shows, Window& window, const FrameMailbox& mailbox) {
  LiveShow& show = shows.current();
  const int step = show.step();
  switch (key) {
    case WindowKey::pause:
      show.setPaused(!show.paused());
      break;
    case WindowKey::nextStep:
      if (step < showSteps) shows.jumpTo(step + 1);
      break;
    case WindowKey::previousStep:
      shows.jumpTo(std::max(1, step - 1));
      break;
    case WindowKey::firstStep:
      shows.jumpTo(0);
      break;
    case WindowKey::none:
      break;
  }
  nameWindow(window, shows.current(), mailbox);
}

// Events, keys and presents, until the show ends or the window is closed.
// Returns what the last run did.
ShowOutcome runWindow(Window& window, LiveShows& shows, FrameMailbox& mailbox,
                      const LiveEvents& events, const std::string& screenshotDir) {
  using Clock = PresentPacer::Clock;
  PresentPacer pacer(window.presentWaitsForRefresh() ? Clock::duration::zero()
                                                     : window.refreshPeriod());
  PresentLog presentLog;
  bool frameWaiting = false;
  bool running = true;
  const auto handle = [&](const SDL_Event& event) {
    LiveShow& show = shows.current();
    if (event.type == events.frame) {
      frameWaiting = true;
    } else if (event.type == events.end) {
      running = running && !shows.isCurrent(event);
    } else if (event.type == events.reached) {
      if (shows.isCurrent(event)) show.playOn();
      nameWindow(window, show, mailbox);
    } else if (event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      // At once: the window goes, the show unwinds from its next wait.
      window.hide();
      show.machine().stop();
      running = false;
    } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      const bool pressed = event.type == SDL_KEYDOWN;
      const SDL_Scancode code = event.key.keysym.scancode;
      if (const WindowKey key = windowKeyFor(code); key != WindowKey::none) {
        if (pressed && !event.key.repeat) windowKey(key, shows, window, mailbox);
        return;
      }
      if (!show.jumping()) {
        for (const std::uint8_t byte : keyEventBytes(code, pressed))
          show.machine().keyboard().keyEvent(byte);
      }
      if (pressed && !event.key.repeat && isFullscreenKey(event.key)) window.toggleFullscreen();
      if (pressed && !event.key.repeat && code == SDL_SCANCODE_F12) {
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
        shows.present(window, *frame);
        presentLog.presented();
      }
      pacer.presented(now);
      frameWaiting = false;
    }
  }
  return shows.current().finish();
}

}  // namespace

int runLive(const ShowOptions& options, const Program& program) {
  const char* const recordHint = " (use --record FILE to render the show into a video)";
  const Uint32 firstEvent = SDL_RegisterEvents(3);
  const LiveEvents events{firstEvent, firstEvent + 1, firstEvent + 2};
  FrameMailbox mailbox;
  std::unique_ptr<LiveShows> shows;
  std::unique_ptr<VideoSystem> video;
  try {
    shows = std::make_unique<LiveShows>(options, program, mailbox, events);
    video = std::make_unique<VideoSystem>();
  } catch (const std::exception& e) {
    std::cerr << "demo: " << e.what() << recordHint << '\n';
    return 1;
  }
  platform::Machine& first = shows->current().machine();
  noteMissingCard("demo", first);
  warnAboutDataFiles("demo", first, options.run);
  std::cerr << (options.reduceFlashing ? reducedFlashingNotice : flashingNotice) << '\n';
  shows->current().start();
  shows->noteSound();

  // The window and its renderer are made while the show starts up: the
  // renderer may take a tenth of a second to choose, and the show's first
  // frame need not wait for it.
  std::string windowError;
  ShowOutcome outcome;
  try {
    Window window(*video, Window::Settings{options.fullscreen, options.squarePixels});
    window.setTitle(showName);
    outcome = runWindow(window, *shows, mailbox, events, options.screenshotDir);
  } catch (const std::exception& e) {
    windowError = e.what();
    shows->current().machine().stop();
    outcome = shows->current().finish();
  }
  reportHostFailure("demo", shows->current().machine());
  const std::int64_t shownFrames = shows->current().frames();
  shows.reset();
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
