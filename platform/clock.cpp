/*
 * Keeps scheduled callbacks in reusable slots, ordered by a binary heap of slot numbers, and runs
 * them as time advances. Each slot records its place in the heap, so an event can be cancelled
 * from the middle without a search. advanceTo takes the earliest event off, brings the listeners
 * to its moment, runs it, and finally settles the listeners at the target time.
 */
#include "platform/clock.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

Clock::EventId Clock::schedule(Time at, Callback fn) {
  std::uint32_t slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    // A slot number has to fit in the low 24 bits of an id.
    if (slots_.size() > slotMask) throw std::length_error("too many clock events");
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Event& e = slots_[slot];
  e.at = at;
  // Sequence 5 in slot 3 gives 5 * 2^24 + 3. A reused slot gets a new sequence number, so old ids
  // stop matching.
  e.id = (nextSequence_++ << slotBits) | slot;
  e.fn = std::move(fn);
  heap_.push_back(slot);
  e.heapIndex = static_cast<std::uint32_t>(heap_.size() - 1);
  siftUp(heap_.size() - 1);
  return e.id;
}

const Clock::Event* Clock::find(EventId id) const {
  const EventId slot = id & slotMask;
  // Free slots carry id 0, so 0 must be turned away before the comparison.
  if (id == 0 || slot >= slots_.size() || slots_[slot].id != id) return nullptr;
  return &slots_[slot];
}

void Clock::cancel(EventId id) {
  if (find(id)) remove(static_cast<std::uint32_t>(id & slotMask));
}

bool Clock::pending(EventId id) const {
  return find(id) != nullptr;
}

Time Clock::nextEventTime(Time limit) const {
  if (heap_.empty()) return limit;
  return std::min(limit, slots_[heap_.front()].at);
}

void Clock::addSyncListener(SyncListener listener) {
  listeners_.push_back(std::move(listener));
}

void Clock::advanceTo(Time t) {
  // The front is read afresh each round, because a callback may schedule or cancel events.
  while (!heap_.empty() && slots_[heap_.front()].at <= t) {
    const std::uint32_t slot = heap_.front();
    // An overdue event runs at the present time. Going from 100 to 200 with events at 50 and 150,
    // the first runs at 100 and the second at 150.
    const Time at = std::max(slots_[slot].at, now());
    // The callback is moved out before its slot is freed, since it may schedule events that reuse
    // the slot or make slots_ reallocate.
    Callback fn = std::move(slots_[slot].fn);
    remove(slot);
    if (at > now()) {
      // Listeners reach the event's moment first: an interrupt that fires
      // here sees the card's output exactly as it stands at that frame.
      now_.store(at, std::memory_order_release);
      for (auto& listener : listeners_) listener(at, SyncPoint::beforeEvent);
    }
    fn();
  }
  if (t > now()) now_.store(t, std::memory_order_release);
  sync();
}

void Clock::sync() {
  const Time t = now();
  for (auto& listener : listeners_) listener(t, SyncPoint::settled);
}

bool Clock::before(std::uint32_t a, std::uint32_t b) const {
  const Event& x = slots_[a];
  const Event& y = slots_[b];
  // Ids grow in scheduling order, so equal times run first come, first served.
  return x.at != y.at ? x.at < y.at : x.id < y.id;
}

void Clock::place(std::size_t index, std::uint32_t slot) {
  heap_[index] = slot;
  slots_[slot].heapIndex = static_cast<std::uint32_t>(index);
}

void Clock::siftUp(std::size_t index) {
  // The moving slot is held aside while later parents shift down, and is written once at the end.
  const std::uint32_t slot = heap_[index];
  while (index > 0) {
    const std::size_t parent = (index - 1) / 2;
    if (!before(slot, heap_[parent])) break;
    place(index, heap_[parent]);
    index = parent;
  }
  place(index, slot);
}

void Clock::siftDown(std::size_t index) {
  const std::uint32_t slot = heap_[index];
  const std::size_t size = heap_.size();
  for (;;) {
    std::size_t child = 2 * index + 1;
    if (child >= size) break;
    // The earlier child moves up, or it would end above a sibling that precedes it.
    if (child + 1 < size && before(heap_[child + 1], heap_[child])) ++child;
    if (!before(heap_[child], slot)) break;
    place(index, heap_[child]);
    index = child;
  }
  place(index, slot);
}

void Clock::remove(std::uint32_t slot) {
  Event& e = slots_[slot];
  const std::size_t index = e.heapIndex;
  const std::uint32_t last = heap_.back();
  heap_.pop_back();
  if (index < heap_.size()) {
    place(index, last);
    // The slot filling the gap comes from another branch and may belong lower or higher; at most
    // one of the two sifts moves it.
    siftDown(index);
    siftUp(slots_[last].heapIndex);
  }
  e.id = 0;
  e.heapIndex = notQueued;
  e.fn = nullptr;
  freeSlots_.push_back(slot);
}

}  // namespace platform
