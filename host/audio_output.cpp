#include "host/audio_output.h"

#include <dlfcn.h>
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

// SDL's audio, found in the system's SDL 2 library the first time a device is
// opened: a program that only writes files never loads it, nor the fifty
// libraries it brings (a tenth of a short render). A program that links SDL
// itself gets the library it already has. It stays loaded to the end.
constexpr const char* sdlLibrary = "libSDL2-2.0.so.0";

struct SdlAudio {
  decltype(&SDL_InitSubSystem) initSubSystem;
  decltype(&SDL_QuitSubSystem) quitSubSystem;
  decltype(&SDL_GetError) getError;
  decltype(&SDL_OpenAudioDevice) openAudioDevice;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
  decltype(&SDL_LockAudioDevice) lockAudioDevice;
  decltype(&SDL_UnlockAudioDevice) unlockAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) getCurrentAudioDriver;
};

template <typename Function>
void find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) throw AudioUnavailable(std::string(sdlLibrary) + " has no " + name);
}

SdlAudio loadSdlAudio() {
  void* library = dlopen(sdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    throw AudioUnavailable(std::string("cannot load SDL 2 for the sound (") + dlerror() + ")");
  }
  SdlAudio sdl{};
  find(library, "SDL_InitSubSystem", sdl.initSubSystem);
  find(library, "SDL_QuitSubSystem", sdl.quitSubSystem);
  find(library, "SDL_GetError", sdl.getError);
  find(library, "SDL_OpenAudioDevice", sdl.openAudioDevice);
  find(library, "SDL_CloseAudioDevice", sdl.closeAudioDevice);
  find(library, "SDL_PauseAudioDevice", sdl.pauseAudioDevice);
  find(library, "SDL_LockAudioDevice", sdl.lockAudioDevice);
  find(library, "SDL_UnlockAudioDevice", sdl.unlockAudioDevice);
  find(library, "SDL_GetCurrentAudioDriver", sdl.getCurrentAudioDriver);
  return sdl;
}

// Throws AudioUnavailable, on every call, when SDL cannot be had.
const SdlAudio& sdlAudio() {
  static const SdlAudio sdl = loadSdlAudio();
  return sdl;
}

// SDL 2.26's dummy driver opens one device only, and crashes when it is
// closed: its device is opened once and kept, paused between outputs, and its
// callback goes to whichever output has it now (changed under the device's
// lock, which SDL holds around each callback).
struct DummyDevice {
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec opened{};  // the format the device was opened with
  AudioOutput* owner = nullptr;
};

DummyDevice& dummyDevice() {
  static DummyDevice device;
  return device;
}

}  // namespace

AudioOutput::AudioOutput(platform::Machine& machine)
    : machine_(machine), startTime_(machine.clock().now()) {
  const SdlAudio& sdl = sdlAudio();
  DummyDevice& dummy = dummyDevice();
  {
    QuietStderr quiet;
    if (sdl.initSubSystem(SDL_INIT_AUDIO) != 0) throw AudioUnavailable(sdl.getError());
    const char* driver = sdl.getCurrentAudioDriver();
    dummyDriver_ = driver && std::strcmp(driver, "dummy") == 0;
    if (!dummyDriver_ || dummy.id == 0) {
      SDL_AudioSpec want{};
      want.freq = wantedRateHz;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = wantedBufferFrames;
      want.callback = dummyDriver_ ? &AudioOutput::dummyCallback : &AudioOutput::callback;
      want.userdata = dummyDriver_ ? static_cast<void*>(&dummy) : this;
      device_ =
          sdl.openAudioDevice(nullptr, 0, &want, &opened_,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
      if (dummyDriver_ && device_ != 0) {
        dummy.id = device_;
        dummy.opened = opened_;
      }
    } else {
      device_ = dummy.id;
      opened_ = dummy.opened;
    }
  }
  if (device_ == 0) {
    const std::string error = sdl.getError();
    sdl.quitSubSystem(SDL_INIT_AUDIO);
    throw AudioUnavailable(error);
  }
  resampler_ = std::make_unique<Resampler>(opened_.freq);
  if (dummyDriver_) {
    sdl.lockAudioDevice(device_);
    dummy.owner = this;
    sdl.unlockAudioDevice(device_);
  }
}

AudioOutput::~AudioOutput() {
  const SdlAudio& sdl = sdlAudio();
  sdl.pauseAudioDevice(device_, 1);
  if (dummyDriver_) {
    // Kept for the next output (see DummyDevice); no callback reaches this one.
    sdl.lockAudioDevice(device_);
    dummyDevice().owner = nullptr;
    sdl.unlockAudioDevice(device_);
    return;
  }
  sdl.closeAudioDevice(device_);
  sdl.quitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::start() {
  sdlAudio().pauseAudioDevice(device_, 0);
}

void AudioOutput::pause(bool paused) {
  sdlAudio().pauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioOutput::callback(void* self, Uint8* stream, int bytes) {
  static_cast<AudioOutput*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                        static_cast<std::size_t>(bytes) / 4);
}

void AudioOutput::dummyCallback(void* device, Uint8* stream, int bytes) {
  AudioOutput* owner = static_cast<DummyDevice*>(device)->owner;
  if (owner == nullptr) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    return;
  }
  callback(owner, stream, bytes);
}

void AudioOutput::cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz) {
  std::lock_guard lock(soundMutex_);
  resampler_->process(stereo, frames, rateHz, queued_);
}

void AudioOutput::fill(std::int16_t* out, std::size_t frames) {
  framesPlayed_ += static_cast<std::int64_t>(frames);
  machine_.advanceTo(startTime_ + platform::periodTime(framesPlayed_, opened_.freq));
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
