#include "platform/card_mixer.h"

#include <cmath>
#include <utility>

namespace platform {

CardMixer::CardMixer(Gf1& card, Clock& clock) : card_(card), clock_(clock), sound_(card.sound()) {
  // The card gives the chip's sum, at the gain asked for; the line output
  // is the mixer's.
  card_.setSound(Gf1Sound{true, sound_.gain});
  card_.setFlushWhenSettled(false);
  thread_ = std::thread([this] { run(); });
}

CardMixer::~CardMixer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
  card_.setAudioSink(nullptr);
}

void CardMixer::take(const std::int16_t* stereo, std::size_t frames, double rateHz) {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  Piece& piece = freePlace(lock);
  piece.stereo.assign(stereo, stereo + 2 * frames);
  piece.rateHz = rateHz;
  piece.end = card_.frameTime(card_.frameCount());
  piece.changesSink = false;
  queue(false);
}

void CardMixer::setAudioSink(Gf1::AudioSink sink) {
  // The frames so far leave for the old sink first.
  card_.setAudioSink(nullptr);
  const bool listening = sink != nullptr;
  {
    std::unique_lock lock(mutex_);
    Piece& change = freePlace(lock);
    change.stereo.clear();
    change.changesSink = true;
    change.sink = std::move(sink);
    queue(true);
  }
  // While no one listens the card makes no frames.
  if (listening) {
    card_.setAudioSink([this](const std::int16_t* stereo, std::size_t frames, double rateHz) {
      take(stereo, frames, rateHz);
    });
  }
  std::unique_lock lock(mutex_);
  waitUntilDelivered(lock);
}

void CardMixer::drain() {
  card_.deliverTo(clock_.now());
  std::unique_lock lock(mutex_);
  waitUntilDelivered(lock);
}

CardMixer::Piece& CardMixer::freePlace(std::unique_lock<std::mutex>& lock) {
  if (count_ == queuedPieces) {
    // Until the mixer is half way through, so that the two do not take turns
    // piece by piece.
    machineWaits_ = Wait::room;
    done_.wait(lock, [this] { return count_ <= queuedPieces / 2; });
    machineWaits_ = Wait::none;
  }
  return ring_[(first_ + count_) % queuedPieces];
}

void CardMixer::queue(bool urgent) {
  ++count_;
  if (mixerWaits_ && (urgent || count_ >= wakingPieces)) work_.notify_one();
  rethrow();
}

void CardMixer::waitUntilDelivered(std::unique_lock<std::mutex>& lock) {
  if (mixerWaits_ && count_ > 0) work_.notify_one();
  machineWaits_ = Wait::drained;
  done_.wait(lock, [this] { return count_ == 0; });
  machineWaits_ = Wait::none;
  rethrow();
}

// With the mutex held.
void CardMixer::rethrow() {
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void CardMixer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    mixerWaits_ = true;
    work_.wait(lock, [this] { return stopping_ || count_ > 0; });
    mixerWaits_ = false;
    if (stopping_) return;
    while (count_ > 0) {
      // The machine fills only the places after the counted ones.
      Piece& piece = ring_[first_];
      lock.unlock();
      std::exception_ptr failure;
      try {
        deliver(piece);
      } catch (...) {
        failure = std::current_exception();
        failed_ = true;
      }
      lock.lock();
      if (failure) failure_ = failure;
      first_ = (first_ + 1) % queuedPieces;
      --count_;
      if (failure || (machineWaits_ == Wait::room && count_ <= queuedPieces / 2) ||
          (machineWaits_ == Wait::drained && count_ == 0)) {
        done_.notify_all();
      }
    }
  }
}

void CardMixer::deliver(Piece& piece) {
  if (piece.changesSink) {
    sink_ = std::move(piece.sink);
    return;
  }
  if (failed_ || !sink_) return;
  const std::size_t frames = piece.stereo.size() / 2;
  if (!sound_.rawSum) {
    // The card's rate is 617400 / N for N active voices.
    const auto voices =
        static_cast<int>(std::lround(static_cast<double>(gf1VoiceSlotHz) / piece.rateHz));
    if (voices != lineVoices_) {
      lineOut_.setRate(gf1VoiceSlotHz, voices);
      lineVoices_ = voices;
    }
    lineOut_.filter(piece.stereo.data(), frames);
  }
  end_ = piece.end;
  sink_(piece.stereo.data(), frames, piece.rateHz);
}

}  // namespace platform
