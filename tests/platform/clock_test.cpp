#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace platform {
namespace {

TEST(Clock, RunsEventsInTimeOrderThenCatchesListenersUp) {
  Clock clock;
  std::vector<int> order;
  std::vector<Time> synced;
  std::vector<Clock::SyncPoint> points;
  clock.addSyncListener([&](Time t, Clock::SyncPoint point) {
    synced.push_back(t);
    points.push_back(point);
  });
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
  EXPECT_EQ(points, (std::vector{Clock::SyncPoint::beforeEvent, Clock::SyncPoint::settled}));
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

// An id that has run or been cancelled names nothing, even when its event's
// place has gone to a newer one.
TEST(Clock, StaleIdsCancelNothing) {
  Clock clock;
  int ran = 0;
  const auto first = clock.schedule(10, [&] { ++ran; });
  clock.advanceTo(10);
  const auto second = clock.schedule(20, [&] { ran += 10; });
  EXPECT_FALSE(clock.pending(first));
  EXPECT_TRUE(clock.pending(second));
  clock.cancel(first);
  clock.cancel(first);
  clock.cancel(0);
  clock.advanceTo(20);
  EXPECT_EQ(ran, 11);
  EXPECT_FALSE(clock.pending(second));
}

// Events that cancel and schedule others while they run, against a plain
// list sorted by time and then by the order of scheduling.
TEST(Clock, ManyEventsRunAsASortedListWould) {
  Clock clock;
  std::mt19937 random(7);
  struct Planned {
    Time at;
    int order;
    Clock::EventId id;
    bool cancelled;
  };
  std::vector<Planned> planned;
  std::vector<int> ran;
  std::function<void(int)> plan = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const Time at = clock.now() + static_cast<Time>(random() % 50);
      const int order = static_cast<int>(planned.size());
      const auto id = clock.schedule(at, [&, order] {
        ran.push_back(order);
        if (planned.size() < 3000) plan(2);
        // Cancel a random event that is still waiting, at times.
        const auto& victim = planned[random() % planned.size()];
        if (random() % 3 == 0 && clock.pending(victim.id)) {
          clock.cancel(victim.id);
          planned[static_cast<std::size_t>(&victim - planned.data())].cancelled = true;
        }
      });
      planned.push_back({at, order, id, false});
    }
  };
  plan(20);
  clock.advanceTo(1'000'000);
  std::vector<Planned> expected;
  for (const Planned& p : planned)
    if (!p.cancelled) expected.push_back(p);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Planned& a, const Planned& b) { return a.at < b.at; });
  ASSERT_EQ(ran.size(), expected.size());
  for (std::size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], expected[i].order) << i;
  EXPECT_EQ(clock.nextEventTime(5), 5);
}

TEST(Clock, PeriodTimesDoNotDrift) {
  // 44100 Hz for an hour: the last frame lands exactly on the hour.
  EXPECT_EQ(periodTime(44100LL * 3600, 44100), 3600 * psPerSecond);
  EXPECT_EQ(periodTime(1, 1193182, 1193) / psPerMicrosecond, 999);
}

}  // namespace
}  // namespace platform
