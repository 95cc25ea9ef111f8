// The sound card's output on a thread of its own, for runs in emulated time.
//
// The machine's card mixes its voices as it always does, on the machine's
// thread, and hands the chip's saturated sum over in pieces: when they have
// gathered, at a change of rate or sink, and when the machine drains the
// sound up to its last settled moment. The mixer's thread then runs the
// board's line output over them (unless the raw sum was asked for) and calls
// the sink: the filter, the sink's writing and its waiting leave the
// machine's thread, and nothing of the card's work is done twice. The line
// output's arithmetic does not depend on the pieces it is given, so the sink
// hears what the card would have given it itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/gf1.h"
#include "platform/line_output.h"

namespace platform {

class CardMixer {
 public:
  // `card` is the machine's card at power-on, its sound set and no sink yet,
  // and `clock` the machine's clock; both must outlive the mixer, which from
  // now on takes the card's line output over.
  CardMixer(Gf1& card, Clock& clock);
  // Stops the thread; what it has not handed over yet is dropped.
  ~CardMixer();
  CardMixer(const CardMixer&) = delete;
  CardMixer& operator=(const CardMixer&) = delete;

  // With the bus lock held: sends the frames from now on to `sink`, on the
  // mixer's thread, and waits until every frame made so far has reached the
  // previous sink.
  void setAudioSink(Gf1::AudioSink sink);
  // With the bus lock held: waits until the sink has every frame up to the
  // machine's clock. Throws what the sink threw.
  void drain();
  // Inside the sink: the moment at which the frames just handed over end.
  Time soundEnd() const { return end_; }

 private:
  // Pieces on their way before the machine waits for the mixer (1 MiB of
  // sound at most), and how many wake a mixer that has run out of them:
  // waking a thread costs more than the line output of a piece.
  static constexpr std::size_t queuedPieces = 128;
  static constexpr std::size_t wakingPieces = 64;

  // A piece of the card's sum, or the change to another sink.
  struct Piece {
    std::vector<std::int16_t> stereo;
    double rateHz = 0;
    Time end = 0;
    bool changesSink = false;
    Gf1::AudioSink sink;
  };

  // The card's sink, on the machine's thread.
  void take(const std::int16_t* stereo, std::size_t frames, double rateHz);
  // With the mutex held: a free place in the ring, waited for if need be.
  Piece& freePlace(std::unique_lock<std::mutex>& lock);
  // With the mutex held: passes the place freePlace() gave on; `urgent`
  // wakes the mixer at once.
  void queue(bool urgent);
  void waitUntilDelivered(std::unique_lock<std::mutex>& lock);
  void run();
  void deliver(Piece& piece);
  void rethrow();

  Gf1& card_;
  Clock& clock_;
  const Gf1Sound sound_;  // what the sink is to hear

  // The mixer's side.
  LineOutput lineOut_{gf1VoiceSlotHz, gf1MinActiveVoices};
  int lineVoices_ = gf1MinActiveVoices;
  Gf1::AudioSink sink_;
  Time end_ = 0;
  bool failed_ = false;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  // The pieces on their way, a ring whose places keep their room: count_
  // of them from first_ (guarded).
  std::vector<Piece> ring_ = std::vector<Piece>(queuedPieces);
  std::size_t first_ = 0, count_ = 0;
  bool mixerWaits_ = false;  // guarded: for pieces
  // guarded: what the machine waits for, if anything: room in the queue, or
  // every piece handed over.
  enum class Wait : std::uint8_t { none, room, drained } machineWaits_ = Wait::none;
  bool stopping_ = false;       // guarded
  std::exception_ptr failure_;  // guarded: what the sink threw; later pieces are dropped
  std::thread thread_;
};

}  // namespace platform
