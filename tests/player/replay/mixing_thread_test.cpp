// The card's mixing on a thread of its own: the sink gets the frames of the
// card that mixes itself, in the same pieces and with the same moments, and
// an error of the sink's reaches the machine's thread.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/machine.h"
#include "tests/player/real_modules.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

struct Piece {
  std::vector<std::int16_t> stereo;
  double rateHz;
  platform::Time end;
  bool operator==(const Piece&) const = default;
};

class MixingThreadTest : public ReplayTest {
 protected:
  // The pieces of `seconds` of the song in emulated time, the sink replaced
  // by a second one half way: the first list, then the second.
  std::vector<Piece> render(const std::vector<std::uint8_t>& module, bool ownThread,
                            double seconds) {
    startMachine("220,1,1,5,5", false, ownThread);
    EXPECT_EQ(loadBytes(module), 0);
    std::vector<Piece> first, second;
    const auto sinkInto = [this](std::vector<Piece>& pieces) {
      return [this, &pieces](const std::int16_t* stereo, std::size_t frames, double rate) {
        pieces.push_back(Piece{{stereo, stereo + 2 * frames}, rate, machine().audioEnd()});
      };
    };
    {
      std::lock_guard lock(machine().busLock());
      machine().setAudioSink(sinkInto(first));
    }
    startPlayback(255, 36, 1);
    const platform::Time begin = machine().clock().now();
    const auto steps = static_cast<int>(seconds * 1000);
    for (int ms = 1; ms <= steps; ++ms) {
      machine().waitUntil(begin + ms * platform::psPerMillisecond);
      if (ms == steps / 2) {
        std::lock_guard lock(machine().busLock());
        machine().setAudioSink(sinkInto(second));
      }
    }
    {
      std::lock_guard lock(machine().busLock());
      machine().setAudioSink(nullptr);
    }
    stopPlayback();
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }
};

TEST_F(MixingThreadTest, TheSinkGetsTheSamePiecesAsFromTheCardItself) {
  const auto modules = cachedModules();
  if (modules.empty()) GTEST_SKIP() << "no cached modules (scripts/fetch-modules.sh)";
  for (std::size_t i = 0; i < modules.size() && i < 3; ++i) {
    SCOPED_TRACE(modules[i].string());
    const auto module = readHostFile(modules[i]);
    const std::vector<Piece> own = render(module, false, 4);
    const std::vector<Piece> apart = render(module, true, 4);
    ASSERT_EQ(apart.size(), own.size());
    for (std::size_t n = 0; n < own.size(); ++n) ASSERT_EQ(apart[n], own[n]) << "piece " << n;
  }
}

TEST_F(MixingThreadTest, WhatTheSinkThrowsReachesTheMachinesThread) {
  const auto modules = cachedModules();
  if (modules.empty()) GTEST_SKIP() << "no cached modules (scripts/fetch-modules.sh)";
  startMachine("220,1,1,5,5", false, true);
  ASSERT_EQ(loadBytes(readHostFile(modules.front())), 0);
  {
    std::lock_guard lock(machine().busLock());
    machine().setAudioSink(
        [](const std::int16_t*, std::size_t, double) { throw std::runtime_error("disk full"); });
  }
  startPlayback(255, 36, 1);
  EXPECT_THROW(
      {
        machine().waitUntil(machine().clock().now() + platform::psPerSecond);
        machine().drainAudio();
      },
      std::runtime_error);
  // Reported once; the sink comes off cleanly.
  std::lock_guard lock(machine().busLock());
  EXPECT_NO_THROW(machine().setAudioSink(nullptr));
  stopPlayback();
}

}  // namespace
}  // namespace test
