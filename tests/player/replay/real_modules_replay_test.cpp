// The replay on real S3M songs of the module cache: every song plays to its
// wrap with the state in range at every tick. Skipped when the cache is empty
// (scripts/fetch-modules.sh fills it).
#include <gtest/gtest.h>

#include "tests/player/real_modules.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

using RealModulesReplayTest = ReplayTest;

constexpr int longestSongTicks = 50 * 60 * 10;  // ten minutes at 50 ticks a second

TEST_F(RealModulesReplayTest, EverySongPlaysToItsWrapWithItsStateInRange) {
  const auto modules = cachedModules();
  if (modules.empty()) GTEST_SKIP() << "no cached modules (scripts/fetch-modules.sh)";
  for (const auto& path : modules) {
    SCOPED_TRACE(path.string());
    startMachine();
    ASSERT_EQ(loadBytes(readHostFile(path)), 0);
    start();
    int ticksPlayed = 0;
    int ordersEntered = 0;
    int lastOrder = 0;
    while (loopCount() == 0 && ticksPlayed < longestSongTicks) {
      tick();
      ++ticksPlayed;
      ASSERT_LT(currentOrder(), orderCount());
      ASSERT_LE(currentRow(), 63);
      if (currentOrder() != lastOrder) ++ordersEntered;
      lastOrder = currentOrder();
      for (int n = 0; n < processedChannels(); ++n) {
        const ChannelState& c = channel(n);
        ASSERT_LE(c.volume, 64) << n;
        ASSERT_LE(c.volumeIndex, 256) << n;
        ASSERT_LE(c.level, 64) << n;
        ASSERT_GT(c.period, 0u) << n;
      }
    }
    EXPECT_NE(loopCount(), 0) << "no wrap in ten minutes";
    EXPECT_GT(ordersEntered, 0);
    stopPlayback();
  }
}

}  // namespace
}  // namespace test
