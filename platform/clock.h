// The machine's one timeline.
//
// Time is counted in picoseconds from power-on, so every device rate (the card's
// 617400/N Hz frames, the 1193182 Hz timer, the 70.086 Hz retrace, 80 us timer
// steps) lands within a picosecond of its exact position and nothing drifts.
// Devices place events on the timeline; advanceTo() runs them in time order and
// then lets every listener catch up to the new time (the card renders its
// audio there). The caller of advanceTo() must hold the machine's bus lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

using Time = std::int64_t;  // picoseconds

constexpr Time psPerSecond = 1'000'000'000'000;
constexpr Time psPerMillisecond = 1'000'000'000;
constexpr Time psPerMicrosecond = 1'000'000;

__extension__ typedef __int128 WideInt;  // exact products of rates and times

// The time of the n-th period of a rate given as a fraction (hz = num / den),
// computed from zero each time so that long runs do not accumulate error.
constexpr Time periodTime(std::int64_t n, std::int64_t hzNum, std::int64_t hzDen = 1) {
  return static_cast<Time>((static_cast<WideInt>(n) * psPerSecond * hzDen) / hzNum);
}

class Clock {
 public:
  using EventId = std::uint64_t;  // 0 is never an event
  using Callback = std::function<void()>;
  // Listeners catch up to a time: before an event at a later time runs, and
  // once the clock has settled where it was sent.
  enum class SyncPoint { beforeEvent, settled };
  using SyncListener = std::function<void(Time, SyncPoint)>;

  Time now() const { return now_.load(std::memory_order_acquire); }

  // Runs fn when the clock reaches `at` (or at once on the next advance if `at`
  // is already past). Events at the same time run in the order scheduled.
  EventId schedule(Time at, Callback fn);
  // Takes an event off the timeline; an id that has run or been cancelled
  // (or 0) is ignored.
  void cancel(EventId id);
  bool pending(EventId id) const;

  // The time of the earliest scheduled event, or `limit` if none comes sooner.
  Time nextEventTime(Time limit) const;

  void addSyncListener(SyncListener listener);

  // Runs every event with a time below or equal to t, in order, each with now()
  // set to its own time; events scheduled meanwhile run too if they fall before
  // t. Then sets now() to t and calls the sync listeners. Never moves backwards.
  void advanceTo(Time t);

  // Brings every listener up to now() without moving the clock: a device calls
  // this before a register write takes effect, so the change lands on the exact
  // output frame.
  void sync();

 private:
  // An id is the event's sequence number above the slot that holds it: ids
  // order as the events were scheduled, and name their slot.
  static constexpr int slotBits = 24;
  static constexpr EventId slotMask = (EventId{1} << slotBits) - 1;
  static constexpr std::uint32_t notQueued = ~std::uint32_t{0};

  struct Event {
    Time at = 0;
    EventId id = 0;  // 0 while the slot is free
    std::uint32_t heapIndex = notQueued;
    Callback fn;
  };

  bool before(std::uint32_t a, std::uint32_t b) const;
  void place(std::size_t index, std::uint32_t slot);
  void siftUp(std::size_t index);
  void siftDown(std::size_t index);
  // Takes the event in slot off the queue and frees the slot.
  void remove(std::uint32_t slot);
  const Event* find(EventId id) const;

  std::atomic<Time> now_{0};
  EventId nextSequence_ = 1;
  std::vector<Event> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::vector<std::uint32_t> heap_;  // slots, a binary min-heap by (time, id)
  std::vector<SyncListener> listeners_;
};

}  // namespace platform
