// The card's mixing on a thread of its own: the sinks get the frames of the
// card that mixes itself, at the same rates and up to the same moments, a
// drain brings them up to the machine's settled moment, and an error of the
// sink's reaches the machine's thread. On the show's own song, as the build
// composes it, on a small song that sounds every instrument it uploads, and
// on the module cache's first songs when it has any.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "tests/platform/heard_sound.h"
#include "tests/player/real_modules.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

using platform::test::HeardSound;

// The show's song before packing, where the build composes it.
std::filesystem::path showSongPath() {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  return std::filesystem::path(binary ? binary : ".") / "tools" / "songmaker" / "vorlek2.s3m";
}

// Each of six instruments in turn within the first second and a half, one of
// them looped and one 16-bit: each goes up to the card in a DMA run of its
// own, and a run that the mixing thread's card missed would be heard.
std::vector<std::uint8_t> everyInstrumentInTurn() {
  std::vector<S3mInstrument> instruments;
  for (int i = 0; i < 6; ++i) {
    instruments.push_back(sawSample(static_cast<std::size_t>(1500 + 700 * i),
                                    static_cast<std::uint16_t>(8363 + 2000 * i), 40));
  }
  instruments[2].loop = true;
  instruments[2].loopStart = 500;
  instruments[2].loopEnd = 2900;
  instruments[5].sixteenBit = true;
  std::vector<S3mRow> rows(64);
  for (int i = 0; i < 6; ++i)
    rows[static_cast<std::size_t>(2 * i)] = {{i % 4, 0x40 + i, i + 1, 48}};
  return songOf({rows}, instruments).build();
}

// The sound is more than a steady level.
bool varies(const HeardSound& sound) {
  return std::adjacent_find(sound.stereo.begin(), sound.stereo.end(), std::not_equal_to<>()) !=
         sound.stereo.end();
}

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
  // one half way and drained a quarter of the way. Each run starts from the
  // player's state of a program just started, as the show's does: the card's
  // set-up at load takes the stopped voices' volume (which the card still
  // sums) from the volume table, which an earlier run's start has filled.
  Rendered render(const std::vector<std::uint8_t>& module, bool ownThread, double seconds) {
    resetPlayerState();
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

  std::vector<std::uint8_t> showSong() {
    const std::filesystem::path path = showSongPath();
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path << " is not built";
    return readHostFile(path);
  }
};

TEST_F(MixingThreadTest, TheSinksGetTheSameSoundAsFromTheCardItself) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> songs;
  songs.emplace_back("the show's song", showSong());
  songs.emplace_back("every instrument in turn", everyInstrumentInTurn());
  const auto modules = cachedModules();
  for (std::size_t i = 0; i < modules.size() && i < 3; ++i) {
    songs.emplace_back(modules[i].string(), readHostFile(modules[i]));
  }
  for (const auto& [name, module] : songs) {
    SCOPED_TRACE(name);
    const Rendered own = render(module, false, 4);
    const Rendered apart = render(module, true, 4);
    EXPECT_TRUE(varies(own.first));
    EXPECT_EQ(apart.framesAtDrain, own.framesAtDrain);
    EXPECT_EQ(apart.first.rates, own.first.rates);
    EXPECT_EQ(apart.second.rates, own.second.rates);
    EXPECT_TRUE(apart == own);
  }
}

TEST_F(MixingThreadTest, WhatTheSinkThrowsReachesTheMachinesThread) {
  startMachine("220,1,1,5,5", false, true);
  ASSERT_EQ(loadBytes(showSong()), 0);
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
