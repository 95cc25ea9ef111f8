/*
 * Aligns card sound with a picture by counting frames from one start moment. Until startAt,
 * cardSound only keeps recent raw frames; afterwards they pass through the resampler into
 * pending_, and letOut hands them on up to the limit in allowed_. extendTo raises that limit,
 * measured from start_, so startAt must come first. finish then fills up to the limit.
 */
#include "host/sound_track.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {
// Enough card frames to reach back from any moment to a retrace just before.
constexpr double preRollSeconds = 0.5;
}  // namespace

SoundTrack::SoundTrack(int rateHz, Output output)
    : rateHz_(rateHz), output_(std::move(output)), resampler_(rateHz) {}

void SoundTrack::cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz,
                           platform::Time end) {
  if (started_) {
    resampler_.process(stereo, frames, rateHz, pending_);
    letOut();
    return;
  }
  // startAt converts time to frames with a single rate, so frames of another rate cannot stay in
  // the buffer.
  if (rateHz != preRollRate_) preRoll_.clear();
  preRollRate_ = rateHz;
  preRollEnd_ = end;
  preRoll_.insert(preRoll_.end(), stereo, stereo + 2 * frames);
  const auto keep = static_cast<std::size_t>(2 * std::ceil(preRollSeconds * rateHz));
  // Trimming waits until the buffer holds twice what is needed, which spares an erase on each
  // call. At 44100 Hz, keep is 44100 samples (22050 stereo frames), and the cut comes above 88200.
  if (preRoll_.size() > 2 * keep) preRoll_.erase(preRoll_.begin(), preRoll_.end() - keep);
}

void SoundTrack::startAt(platform::Time start) {
  started_ = true;
  start_ = start;
  if (preRoll_.empty()) return;
  // The card has rendered up to preRollEnd_; keep what falls after `start`.
  const double seconds =
      static_cast<double>(preRollEnd_ - start) / static_cast<double>(platform::psPerSecond);
  // If the card is 0.1 s past the start at 44100 Hz, the last 4410 frames are kept. A start after
  // the card's end gives 0.
  const auto wanted = static_cast<std::size_t>(std::max(0.0, std::round(seconds * preRollRate_)));
  const std::size_t keep = std::min(wanted, preRoll_.size() / 2);
  resampler_.process(preRoll_.data() + preRoll_.size() - 2 * keep, keep, preRollRate_, pending_);
  preRoll_.clear();
  letOut();
}

void SoundTrack::extendTo(platform::Time end) {
  // Picoseconds times 44100 would overflow 64 signed bits after about 209 s. Adding half a
  // second's worth rounds to the nearest frame.
  const platform::WideInt frames =
      static_cast<platform::WideInt>(end - start_) * rateHz_ + platform::psPerSecond / 2;
  allowed_ = std::max(allowed_, static_cast<std::uint64_t>(frames / platform::psPerSecond));
  letOut();
}

void SoundTrack::finish() {
  // The resampler's tail may still fill the gap before silence does; what lies beyond the limit is
  // discarded.
  resampler_.drain(pending_);
  letOut();
  pending_.clear();
  const std::vector<std::int16_t> silence(2 * 4096, 0);
  while (framesOut_ < allowed_) {
    const std::size_t n = std::min<std::uint64_t>(allowed_ - framesOut_, silence.size() / 2);
    output_(silence.data(), n);
    framesOut_ += n;
  }
}

void SoundTrack::letOut() {
  // allowed_ never falls and framesOut_ never passes it, so this unsigned subtraction cannot wrap.
  const std::size_t n = std::min<std::uint64_t>(pending_.size() / 2, allowed_ - framesOut_);
  if (n == 0) return;
  output_(pending_.data(), n);
  framesOut_ += n;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(2 * n));
}

}  // namespace host
