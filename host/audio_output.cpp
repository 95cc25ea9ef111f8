#include "host/audio_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace host {

namespace {

constexpr int wantedRateHz = 48000;
// About 10 ms a buffer: the clock moves in steps of this size. A power of two
// is what devices take without SDL buffering in between; SDL 2.26 also
// overruns its own buffer when a driver changes the size it was asked for, so
// the size is fixed and SDL adapts to the device where it must.
constexpr int wantedBufferFrames = 512;

// ALSA prints its own complaints on stderr when no device is there; the one
// line the host prints instead says all that matters.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace

AudioOutput::AudioOutput(platform::Machine& machine)
    : machine_(machine), startTime_(machine.clock().now()) {
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw AudioUnavailable(SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = wantedRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = wantedBufferFrames;
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    device_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &spec_,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  }
  if (device_ == 0) {
    const std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw AudioUnavailable(error);
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  dummyDriver_ = driver && std::strcmp(driver, "dummy") == 0;
  resampler_ = std::make_unique<Resampler>(spec_.freq);
}

AudioOutput::~AudioOutput() {
  SDL_PauseAudioDevice(device_, 1);
  if (dummyDriver_) {
    // SDL 2.26's dummy driver crashes when its device is closed. Paused, and
    // with the lock taken once so no callback is still running, it is left
    // to the end of the process.
    SDL_LockAudioDevice(device_);
    SDL_UnlockAudioDevice(device_);
    return;
  }
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::start() {
  SDL_PauseAudioDevice(device_, 0);
}

void AudioOutput::callback(void* self, Uint8* stream, int bytes) {
  static_cast<AudioOutput*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                        static_cast<std::size_t>(bytes) / 4);
}

void AudioOutput::cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz) {
  std::lock_guard lock(soundMutex_);
  resampler_->process(stereo, frames, rateHz, queued_);
}

void AudioOutput::fill(std::int16_t* out, std::size_t frames) {
  framesPlayed_ += static_cast<std::int64_t>(frames);
  machine_.advanceTo(startTime_ + platform::periodTime(framesPlayed_, spec_.freq));
  std::lock_guard lock(soundMutex_);
  const std::size_t have = (queued_.size() - queuedStart_) / 2;
  const std::size_t n = std::min(have, frames);
  std::copy_n(queued_.begin() + static_cast<std::ptrdiff_t>(queuedStart_), 2 * n, out);
  // The resampler's own delay leaves the very first buffer short: silence.
  std::fill(out + 2 * n, out + 2 * frames, std::int16_t{0});
  queuedStart_ += 2 * n;
  if (queuedStart_ == queued_.size() || queuedStart_ > 1u << 16) {
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(queuedStart_));
    queuedStart_ = 0;
  }
}

}  // namespace host
