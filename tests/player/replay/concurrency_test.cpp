// The show's thread polls the queries and calls the setters while the
// interrupt runs on the clock's thread, as in a live run (the host's audio
// callback advances the clock). Run under ThreadSanitizer this finds any
// value read without its copy or written without masking interrupts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

using ConcurrencyTest = ReplayTest;

TEST_F(ConcurrencyTest, QueriesAndSettersWhileTheClockThreadPlays) {
  platform::Machine::Config config;
  config.dos.dataDir = dataDir_;
  config.dos.ultrasnd = "220,1,1,5,5";
  config.realTime = true;
  machine_ = std::make_unique<platform::Machine>(config);
  binding_ = std::make_unique<pc::MachineBinding>(*machine_);

  std::atomic<bool> done{false};
  // The clock runs at most about fifty times faster than real time, as a
  // host's clock runs it slower still: however fast the card renders, the
  // show's thread has time to see the song go by.
  std::thread clock([&] {
    platform::Time t = 0;
    while (!done.load()) {
      t += platform::psPerMillisecond;
      machine_->advanceTo(t);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });

  std::vector<S3mRow> rows(64);
  for (int r = 0; r < 64; r += 2) {
    rows[static_cast<std::size_t>(r)] = {{0, 0x40, 1, 50}, {1, 0x47, 1, -1, 'D', 0x04}};
  }
  S3mSong song = songOf({rows, rows});
  song.speed = 2;
  ASSERT_EQ(loadBytes(song.build(), 1), 0);
  startPlayback(255, 36, 1);

  int levelsSeen = 0;
  int ordersSeen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; loopCount() < 1 && std::chrono::steady_clock::now() < deadline; ++i) {
    if (channelLevel(0) > 0) ++levelsSeen;
    if (currentOrder() == 1) ++ordersSeen;
    EXPECT_LE(currentRow(), 63);
    EXPECT_LE(channelLevel(1), 64);
    channelSemitone(0);
    channelVolume(1);
    channelNoteStarted(0);
    if (i % 1000 == 0) {
      setGlobalVolume(static_cast<std::uint16_t>(32 + i % 32));
      setChannelMuted(1, static_cast<std::uint8_t>((i / 1000) & 1));
      interruptCount();
    }
    if (i % 20000 == 0) {
      togglePause();
      togglePause();
    }
  }
  EXPECT_EQ(loopCount(), 1);
  stopPlayback();
  done.store(true);
  clock.join();
  EXPECT_GT(levelsSeen, 0);
  EXPECT_GT(ordersSeen, 0);
}

}  // namespace
}  // namespace test
