#include "host/web/page_run.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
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
  // Holds a reference to the caller's pointer, not a copy, so it sees the pointer change once the
  // machine is built. Text that came earlier would be stamped 0.
  config.dos.standardOutput = [&page, &machine](std::string_view text) {
    page.text(text, machine ? toSeconds(machine->clock().now()) : 0);
  };
  return config;
}

constexpr std::int64_t progressEvery = 700;

// Eight bytes at a time: the page's memcmp goes byte by byte.
static_assert(platform::screenBytes % 8 == 0 && platform::dacBytes % 8 == 0);
bool equalBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

bool sameScreen(const platform::Frame& frame, const FrameImage& image) {
  return equalBytes(frame.pixels, image.pixels.data(), platform::screenBytes) &&
         equalBytes(frame.dac, image.dac.data(), platform::dacBytes);
}

// A test run's hash lines. Four frames are hashed side by side, as the
// native pipeline hashes them (one chain alone waits on its multiplications),
// and a frame the same as the one before takes its hash without hashing.
class HashLines {
 public:
  void add(const platform::Frame& frame, std::int64_t index, ShowPosition position,
           std::string& lines) {
    const FrameImage* last = count_ > 0 ? &frames_[count_ - 1] : hashed_ ? &previous_ : nullptr;
    if (last && sameScreen(frame, *last)) {
      lines_.push_back({index, position, count_ > 0 ? static_cast<int>(count_) - 1 : -1});
      return;
    }
    if (count_ == frames_.size()) flush(lines);
    frames_[count_].copyFrom(frame, index);
    lines_.push_back({index, position, static_cast<int>(count_)});
    ++count_;
  }

  void flush(std::string& lines) {
    std::array<const FrameImage*, 4> group{};
    for (std::size_t k = 0; k < count_; ++k) group[k] = &frames_[k];
    std::array<std::uint64_t, 4> hashes{};
    frameHashes({group.data(), count_}, {hashes.data(), count_});
    for (const Line& line : lines_) {
      lines += hashLine(line.index, line.position,
                        line.frame < 0 ? lastHash_ : hashes[static_cast<std::size_t>(line.frame)]);
    }
    lines_.clear();
    if (count_ == 0) return;
    lastHash_ = hashes[count_ - 1];
    previous_ = frames_[count_ - 1];
    hashed_ = true;
    count_ = 0;
  }

 private:
  struct Line {
    std::int64_t index;
    ShowPosition position;
    int frame;  // the hash of frames_[frame], or lastHash_ for -1
  };

  std::array<FrameImage, 4> frames_;
  std::size_t count_ = 0;
  std::vector<Line> lines_;
  FrameImage previous_;  // the last frame hashed, and its hash
  std::uint64_t lastHash_ = 0;
  bool hashed_ = false;
};

}  // namespace

std::vector<double> parseSecondsList(std::string_view text) {
  if (!text.empty() && text.back() == ',') throw std::invalid_argument("");
  std::vector<double> list;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string item(text.substr(0, comma));
    std::size_t used = 0;
    double value = -1;
    try {
      value = std::stod(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // Written out as a number, from 0 to the most an option may give: not
    // "inf", not 1e308.
    if (item.empty() || used != item.size() || !(value >= 0 && value <= maxOptionSeconds)) {
      throw std::invalid_argument(item);
    }
    list.push_back(value);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return list;
}

double toSeconds(platform::Time t) {
  return static_cast<double>(t) / static_cast<double>(platform::psPerSecond);
}

PageRunEnd runOnPage(const PageOptions& options, const Program& program,
                     const PositionQuery& position, PageLink& page) {
  platform::Machine* built = nullptr;
  platform::Machine machine(pageMachine(options, page, built));
  built = &machine;
  PageRunEnd result;
  const auto hashes = std::make_unique<HashLines>();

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
  // The last frame handed to the page with its bytes: a still picture goes
  // out once.
  const auto shown = std::make_unique<FrameImage>();
  bool shownValid = false;

  machine.setFrameSink([&](const platform::Frame& frame) {
    const std::int64_t index = result.frames++;
    const ShowPosition where = position ? position() : ShowPosition{};
    if (!options.play) {
      if (options.hashLines == 0 || index < options.hashLines)
        hashes->add(frame, index, where, result.hashes);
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
      shownValid = false;
    } else if (shownValid && sameScreen(frame, *shown)) {
      page.sameFrame(index, frame, where);
    } else {
      page.frame(index, frame, where);
      shown->copyFrom(frame, index);
      shownValid = true;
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
  hashes->flush(result.hashes);
  if (options.play) {
    connectCardSound(machine, nullptr);
    page.sound(sound.data(), sound.size() / 2);
  }
  result.seconds = toSeconds(machine.clock().now());
  return result;
}

}  // namespace host::web
