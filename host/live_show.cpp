/*
 * Runs the program on a thread of its own and paces its machine by the sound device or, without
 * one, by a host clock. From power-on, start() starts that clock; a jump runs without one until
 * the step listener turns real time on and pushes `reached`, after which playOn() starts it.
 * Pictures go through the mailbox and news through SDL events.
 */
#include "host/live_show.h"

#include <exception>

#include "host/card_sound.h"

namespace host {

LiveShow::LiveShow(Setup setup) : setup_(std::move(setup)) {
  const bool jump = setup_.toStep > 0;
  setup_.config.realTime = !jump;
  jumping_ = jump;
  machine_ = std::make_unique<platform::Machine>(setup_.config);
  machine_->setFrameSink([this](const platform::Frame& frame) {
    // Counted before the jump test, so unseen frames keep their numbers too.
    const std::int64_t index = frames_++;
    if (jumping_.load()) return;
    if (setup_.mailbox->put(frame, index)) push(setup_.events.frame);
  });
  scheduleScript(*machine_, *setup_.options);
  steps_ = std::make_unique<StepListener>([this](int step) {
    step_ = step;
    if (jumping_.load() && step >= setup_.toStep) {
      // The show waits at its next wait for the clock that playOn() starts.
      machine_->setRealTime(true);
      jumping_ = false;
      push(setup_.events.reached);
    }
  });
  // Bound until the clock stops: the show's interrupt handlers may still run
  // on the clock's thread after the show itself has unwound.
  binding_ = std::make_unique<pc::MachineBinding>(*machine_);
}

void LiveShow::start() {
  // Read once: the jump may end before the last test here, and a host clock started then would
  // make playOn() return without opening the sound.
  const bool jump = jumping_.load();
  if (!jump) openClock();
  show_ = std::thread([this] {
    try {
      outcome_.end = runProgram(setup_.program);
    } catch (const std::exception& e) {
      outcome_.error = e.what();
    }
    push(setup_.events.end);
  });
  if (!jump) startClock();
}

LiveShow::~LiveShow() {
  machine_->stop();
  if (show_.joinable()) show_.join();
  hostClock_.reset();
  // The card's callback holds a bare pointer to the audio output, so it is disconnected before
  // that output goes.
  if (audio_) connectCardSound(*machine_, nullptr);
  audio_.reset();
  binding_.reset();
  steps_.reset();
}

void LiveShow::openClock() {
  if (!setup_.sound) return;
  try {
    audio_ = std::make_unique<AudioOutput>(*machine_);
    connectCardSound(*machine_,
                     [out = audio_.get()](const std::int16_t* stereo, std::size_t frames,
                                          double rate) { out->cardSound(stereo, frames, rate); });
  } catch (const AudioUnavailable& e) {
    soundMissing_ = e.what();
  }
}

void LiveShow::startClock() {
  if (audio_) {
    audio_->start();
  } else {
    hostClock_ = std::make_unique<HostClock>(*machine_);
  }
}

void LiveShow::playOn() {
  if (audio_ || hostClock_) return;
  openClock();
  startClock();
}

void LiveShow::setPaused(bool paused) {
  // A pause asked for during a jump is dropped, not kept for later.
  if (jumping_.load() || paused == paused_) return;
  paused_ = paused;
  if (audio_) audio_->pause(paused);
  if (hostClock_) hostClock_->pause(paused);
}

ShowOutcome LiveShow::finish() {
  if (show_.joinable()) show_.join();
  return outcome_;
}

void LiveShow::push(Uint32 type) const {
  SDL_Event event{};
  event.type = type;
  event.user.code = setup_.run;
  SDL_PushEvent(&event);
}

}  // namespace host
