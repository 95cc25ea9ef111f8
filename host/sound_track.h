// The sound of a recording, aligned with its picture: the card's output from
// the moment of the first frame, resampled to the file's rate, let out no
// further than the picture has got, and exactly as long as the picture at
// the end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/resampler.h"
#include "platform/clock.h"

namespace host {

class SoundTrack {
 public:
  using Output = std::function<void(const std::int16_t* stereo, std::size_t frames)>;

  SoundTrack(int rateHz, Output output);

  // The card's frames, which end at the moment `end`.
  void cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz, platform::Time end);
  // The picture starts at `start`; everything the card made before is dropped.
  void startAt(platform::Time start);
  // The picture now reaches `end`: sound up to there may go out.
  void extendTo(platform::Time end);
  // Lets out the rest, padded with silence if the card fell short, so that
  // the sound ends exactly where the picture does.
  void finish();

  bool started() const { return started_; }
  std::uint64_t framesOut() const { return framesOut_; }

 private:
  void letOut();

  int rateHz_;
  Output output_;
  Resampler resampler_;
  bool started_ = false;
  platform::Time start_ = 0;
  // Before the start: the latest card frames, to cut at the exact moment.
  std::vector<std::int16_t> preRoll_;
  double preRollRate_ = 0;
  platform::Time preRollEnd_ = 0;
  std::vector<std::int16_t> pending_;  // resampled, not yet let out
  std::uint64_t framesOut_ = 0;
  std::uint64_t allowed_ = 0;
};

}  // namespace host
