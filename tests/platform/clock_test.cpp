#include "platform/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(Clock, RunsEventsInTimeOrderThenCatchesListenersUp) {
  Clock clock;
  std::vector<int> order;
  std::vector<Time> synced;
  clock.addSyncListener([&](Time t) { synced.push_back(t); });
  clock.schedule(300, [&] { order.push_back(3); });
  clock.schedule(100, [&] { order.push_back(1); });
  clock.schedule(100, [&] { order.push_back(2); });  // same time: in the order scheduled
  const auto cancelled = clock.schedule(200, [&] { order.push_back(99); });
  clock.cancel(cancelled);
  clock.advanceTo(250);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(clock.now(), 250);
  // Listeners reach each event's moment before it runs, then the target.
  EXPECT_EQ(synced, (std::vector<Time>{100, 250}));
  clock.advanceTo(300);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Clock, EventsScheduledWhileAdvancingRunIfDue) {
  Clock clock;
  int fired = 0;
  std::function<void()> again = [&] {
    ++fired;
    clock.schedule(clock.now() + 10, again);
  };
  clock.schedule(10, again);
  clock.advanceTo(55);
  EXPECT_EQ(fired, 5);
  clock.advanceTo(40);  // never backwards
  EXPECT_EQ(clock.now(), 55);
}

TEST(Clock, PeriodTimesDoNotDrift) {
  // 44100 Hz for an hour: the last frame lands exactly on the hour.
  EXPECT_EQ(periodTime(44100LL * 3600, 44100), 3600 * psPerSecond);
  EXPECT_EQ(periodTime(1, 1193182, 1193) / psPerMicrosecond, 999);
}

}  // namespace
}  // namespace platform
