/*
 * Runs real songs through the loader and compares the result with what each file says of itself.
 * One helper walks the cached modules and both upload methods, and each test passes it a check to
 * run while the song is loaded. The checks cover the song's tables and sample placement, then the
 * bytes in the card's memory.
 */
#include <gtest/gtest.h>

#include "player/module_player.h"
#include "player/song.h"
#include "tests/player/player_fixture.h"
#include "tests/player/real_modules.h"

namespace {

class RealModules : public test::PlayerTest {
 protected:
  // Loads every cached module by DMA and by programmed I/O, checks it loaded,
  // and runs check on the loaded song with the file's bytes.
  template <typename Check>
  void forEachLoadedModule(Check check) {
    const auto modules = test::cachedModules();
    if (modules.empty()) {
      // The skip returns from this helper only, so a test should do nothing after calling it.
      GTEST_SKIP() << "no cached modules: run scripts/fetch-modules.sh (or set SHOW_MODULES_DIR)";
    }
    for (const auto& path : modules) {
      SCOPED_TRACE(path.string());
      const auto bytes = test::readHostFile(path);
      for (const char* ultrasnd : {"220,1,1,5,5", "220,0,0,5,5"}) {
        SCOPED_TRACE(ultrasnd);
        startMachine(ultrasnd);
        ASSERT_EQ(loadBytes(bytes), loadOk);
        check(bytes);
        // An ASSERT that fails inside check returns only from the lambda, so the module is still
        // freed before the next load.
        freeModule();
      }
    }
  }
};

TEST_F(RealModules, EveryCachedModuleLoads) {
  forEachLoadedModule([&](const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(song.formatKind, formatS3m);
    EXPECT_GT(song.orderCount, 0);
    EXPECT_GT(song.channelsUsed, 0);
    EXPECT_LE(moduleBytes(), bytes.size());

    std::size_t patternBytes = 0;
    for (std::size_t p = 0; p < song.headerPatternCount; ++p) {
      if (!song.patterns[p]) continue;
      std::size_t used = 0;
      // Decoding serves to measure each pattern; the sizes must add up to the loader's own total.
      test::decodePackedPattern(song.patterns[p], &used);
      patternBytes += used;
    }
    EXPECT_EQ(patternBytes, song.patternBytes);

    std::uint32_t next = 0;
    for (int i = 0; i < song.instrumentCount; ++i) {
      const auto file = test::fileSample(bytes, i);
      const std::uint8_t* record = songSampleRecord(static_cast<std::uint16_t>(i), 0);
      ASSERT_EQ(record != nullptr, file.sampled) << "instrument " << i;
      if (!record) continue;
      const auto sample = loadRecord<SampleRecord>(record);
      // A loop end past the sample's length is not used, and the full length counts instead.
      const std::uint32_t end =
          file.loop && file.loopEnd <= file.length ? file.loopEnd : file.length;
      EXPECT_EQ(sample.end, end) << "instrument " << i;
      EXPECT_EQ(sample.cardAddress, next) << "instrument " << i;
      // Samples lie one after another with one extra byte each. A sample of 300 bytes at 0 puts
      // the next at 301, or at 320 when uploadMode rounds up to 32.
      next = sample.cardAddress + end + 1;
      if (uploadMode) next = (next + 31) & ~31u;
    }
    EXPECT_EQ(cardMemoryUsed(), next);
  });
}

TEST_F(RealModules, CardHoldsEverySampleSignedWithItsFixUpByte) {
  forEachLoadedModule([&](const std::vector<std::uint8_t>& bytes) {
    for (int i = 0; i < song.instrumentCount; ++i) {
      const std::uint8_t* record = songSampleRecord(static_cast<std::uint16_t>(i), 0);
      if (!record) continue;
      const auto sample = loadRecord<SampleRecord>(record);
      const auto file = test::fileSample(bytes, i);
      const std::uint32_t a = sample.cardAddress;
      for (std::uint32_t j = 0; j < sample.end; ++j) {
        // Flipping the top bit turns unsigned points into signed ones: 0x80, the middle, becomes
        // 0.
        ASSERT_EQ(cardByte(a + j), file.point(bytes, j) ^ 0x80)
            << "instrument " << i << " byte " << j;
      }
      // The byte after the end repeats the loop's first byte, or the last byte of a sample without
      // a loop. For an empty sample the source wraps to one below its address, and the mask keeps
      // that inside the 20-bit card memory.
      const std::uint32_t source = sample.loopMode ? sample.loopStart : sample.end - 1;
      EXPECT_EQ(cardByte(a + sample.end), cardByte((a + source) & 0xFFFFF)) << "instrument " << i;
    }
  });
}

}  // namespace
