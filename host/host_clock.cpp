/*
 * A thread wakes about once a millisecond and advances the machine to the time elapsed on the
 * steady clock. Each stretch between pauses has its own starting point on both clocks, and mutex_
 * guards the two flags that end a stretch or the thread.
 */
#include "host/host_clock.h"

#include <algorithm>
#include <chrono>

namespace host {

namespace {
constexpr auto step = std::chrono::milliseconds(1);
}

// thread_ is declared last, so the mutex and flags exist before run uses them.
HostClock::HostClock(platform::Machine& machine) : machine_(machine), thread_([this] { run(); }) {}

HostClock::~HostClock() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void HostClock::pause(bool paused) {
  {
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  wake_.notify_all();
}

void HostClock::run() {
  using Steady = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait(lock, [this] { return stopping_ || !paused_; });
    // From the machine's present on, after a pause too.
    const Steady::time_point start = Steady::now();
    // Read anew after each pause, so paused time is not added to the machine's.
    const platform::Time base = machine_.clock().now();
    Steady::time_point next = start;
    while (!stopping_ && !paused_) {
      // After a stall, carry on from now rather than rushing to catch up.
      next = std::max(next + step, Steady::now() - 10 * step);
      if (wake_.wait_until(lock, next, [this] { return stopping_ || paused_; })) break;
      // Released so that pause and the destructor need not wait for the machine to advance.
      lock.unlock();
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - start);
      machine_.advanceTo(base + elapsed.count() * (platform::psPerSecond / 1'000'000'000));
      lock.lock();
    }
  }
}

}  // namespace host
