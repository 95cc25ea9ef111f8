// The sound device, through SDL2's audio, and the clock of a real-time run.
//
// The device's callback is the machine's clock: each time it asks for
// frames it advances emulated time by exactly as long as those frames last
// at the device's rate, and gives it the card's output of that stretch,
// resampled from the card's own rate. Picture and sound then share one
// clock and cannot drift apart.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "host/resampler.h"
#include "platform/machine.h"

namespace host {

struct AudioUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AudioOutput {
 public:
  // Opens the default output device, paused. Throws AudioUnavailable.
  explicit AudioOutput(platform::Machine& machine);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Starts the callback, and with it the clock.
  void start();
  // Stops the callback, and the clock and the sound with it, or starts it again.
  void pause(bool paused);

  // The card's output; called with the machine's bus lock held, on the
  // callback's thread or on the show's (a card register write renders first).
  void cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz);

 private:
  static void callback(void* self, Uint8* stream, int bytes);
  // The dummy driver's one device, handed from output to output.
  static void dummyCallback(void* device, Uint8* stream, int bytes);
  void fill(std::int16_t* out, std::size_t frames);

  platform::Machine& machine_;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec opened_{};  // as the device granted it: its rate may differ from the one asked for
  bool dummyDriver_ = false;
  std::int64_t framesPlayed_ = 0;  // the callback's own
  platform::Time startTime_ = 0;

  std::mutex soundMutex_;
  std::unique_ptr<Resampler> resampler_;  // to the device's rate
  std::vector<std::int16_t> queued_;      // resampled, at the device's rate
  std::size_t queuedStart_ = 0;
};

}  // namespace host
