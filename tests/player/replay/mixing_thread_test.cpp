// The card's mixing on a thread of its own: the sinks get the frames of the
// card that mixes itself, at the same rates and up to the same moments, a
// drain brings them up to the machine's settled moment, and an error of the
// sink's reaches the machine's thread.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/machine.h"
#include "tests/platform/heard_sound.h"
#include "tests/player/real_modules.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

using platform::test::HeardSound;

// What the first sink heard, what the second heard, and how much the first
// had heard once the machine drained the sound.
struct Rendered {
  HeardSound first, second;
  std::size_t framesAtDrain = 0;
  bool operator==(const Rendered&) const = default;
};

class MixingThreadTest : public ReplayTest {
 protected:
  // `seconds` of the song in emulated time, the sink replaced by a second
  // one half way and drained a quarter of the way.
  Rendered render(const std::vector<std::uint8_t>& module, bool ownThread, double seconds) {
    startMachine("220,1,1,5,5", false, ownThread);
    EXPECT_EQ(loadBytes(module), 0);
    Rendered heard;
    const auto sinkInto = [this](HeardSound& sound) {
      return [this, &sound](const std::int16_t* stereo, std::size_t frames, double rate) {
        sound.add(stereo, frames, rate, machine().audioEnd());
      };
    };
    {
      std::lock_guard lock(machine().busLock());
      machine().setAudioSink(sinkInto(heard.first));
    }
    startPlayback(255, 36, 1);
    const platform::Time begin = machine().clock().now();
    const auto steps = static_cast<int>(seconds * 1000);
    for (int ms = 1; ms <= steps; ++ms) {
      machine().waitUntil(begin + ms * platform::psPerMillisecond);
      if (ms == steps / 4) {
        machine().drainAudio();
        heard.framesAtDrain = heard.first.frames();
      }
      if (ms == steps / 2) {
        std::lock_guard lock(machine().busLock());
        machine().setAudioSink(sinkInto(heard.second));
      }
    }
    {
      std::lock_guard lock(machine().busLock());
      machine().setAudioSink(nullptr);
    }
    stopPlayback();
    EXPECT_GT(heard.framesAtDrain, 0u);
    EXPECT_GT(heard.second.frames(), 0u);
    return heard;
  }
};

TEST_F(MixingThreadTest, TheSinksGetTheSameSoundAsFromTheCardItself) {
  const auto modules = cachedModules();
  if (modules.empty()) GTEST_SKIP() << "no cached modules (scripts/fetch-modules.sh)";
  for (std::size_t i = 0; i < modules.size() && i < 3; ++i) {
    SCOPED_TRACE(modules[i].string());
    const auto module = readHostFile(modules[i]);
    const Rendered own = render(module, false, 4);
    const Rendered apart = render(module, true, 4);
    EXPECT_EQ(apart.framesAtDrain, own.framesAtDrain);
    EXPECT_EQ(apart.first.rates, own.first.rates);
    EXPECT_EQ(apart.second.rates, own.second.rates);
    EXPECT_TRUE(apart == own);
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
