#include "platform/clock.h"

namespace platform {

Clock::EventId Clock::schedule(Time at, Callback fn) {
  const EventId id = nextId_++;
  events_.emplace(Key{at, id}, std::move(fn));
  timeOf_.emplace(id, at);
  return id;
}

void Clock::cancel(EventId id) {
  const auto it = timeOf_.find(id);
  if (it == timeOf_.end()) return;
  events_.erase(Key{it->second, id});
  timeOf_.erase(it);
}

bool Clock::pending(EventId id) const {
  return timeOf_.contains(id);
}

Time Clock::nextEventTime(Time limit) const {
  if (events_.empty()) return limit;
  return std::min(limit, events_.begin()->first.first);
}

void Clock::addSyncListener(SyncListener listener) {
  listeners_.push_back(std::move(listener));
}

void Clock::advanceTo(Time t) {
  while (!events_.empty() && events_.begin()->first.first <= t) {
    auto node = events_.extract(events_.begin());
    timeOf_.erase(node.key().second);
    const Time at = std::max(node.key().first, now());
    if (at > now()) {
      // Listeners reach the event's moment first: an interrupt that fires
      // here sees the card's output exactly as it stands at that frame.
      now_.store(at, std::memory_order_release);
      for (auto& listener : listeners_) listener(at);
    }
    node.mapped()();
  }
  if (t > now()) now_.store(t, std::memory_order_release);
  sync();
}

void Clock::sync() {
  const Time t = now();
  for (auto& listener : listeners_) listener(t);
}

}  // namespace platform
