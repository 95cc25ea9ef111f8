#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "player/card.h"
#include "player/module_player.h"
#include "player/sample_upload.h"
#include "player/song.h"
#include "tests/player/player_fixture.h"
#include "tests/player/port_trace.h"
#include "tests/player/s3m_builder.h"

namespace {

using test::PortAccess;
using test::S3mInstrument;
using test::S3mSong;

class SampleUpload : public test::PlayerTest {
 protected:
  // Whether card memory from `at` holds the first `count` of `bytes` (all
  // of them by default), and where it does not.
  ::testing::AssertionResult cardHolds(std::uint32_t at, const std::vector<std::uint8_t>& bytes,
                                       std::size_t count = SIZE_MAX) {
    count = std::min(count, bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
      const auto byte = cardByte(at + static_cast<std::uint32_t>(i));
      if (byte != bytes[i]) {
        return ::testing::AssertionFailure() << "byte " << i << " at " << at + i << " is "
                                             << int{byte} << ", not " << int{bytes[i]};
      }
    }
    return ::testing::AssertionSuccess();
  }
};

// Neighbouring bytes differ by 7, so a shift by one shows up at once. The seed keeps samples apart
// that are loaded together.
S3mInstrument plain(std::size_t length, std::uint8_t seed = 0) {
  S3mInstrument in;
  in.data.resize(length);
  for (std::size_t i = 0; i < length; ++i) in.data[i] = static_cast<std::uint8_t>(seed + i * 7);
  return in;
}

S3mSong songOf(std::vector<S3mInstrument> instruments) {
  S3mSong s;
  s.patterns.push_back(test::packS3mPattern({}));
  s.instruments = std::move(instruments);
  return s;
}

// A sample's bytes as the card holds them: signed.
std::vector<std::uint8_t> signedBytes(const S3mInstrument& in) {
  std::vector<std::uint8_t> bytes = in.data;
  for (std::uint8_t& b : bytes) b ^= 0x80;
  return bytes;
}

// Card address of the instrument's first sample; the instrument must have one.
std::uint32_t address(int instrument) {
  return loadRecord<SampleRecord>(songSampleRecord(static_cast<std::uint16_t>(instrument), 0))
      .cardAddress;
}

// One DMA transfer as the log shows it: the 8237's programming and the
// card's start address and control.
struct Transfer {
  std::uint16_t address, count;
  std::uint8_t page;
  std::uint16_t cardStart;
  std::uint8_t control;
  bool operator==(const Transfer&) const = default;
};

// Follows the writes in order and keeps what was last programmed. The 8237 takes address and count
// as two bytes, low first, and clearing its flip-flop starts again at the low byte. On the card,
// 0x323 selects a register; 0x42 takes the start address in units of 16 bytes and 0x41 the control
// byte, whose bit 0 starts the transfer. At that moment the collected values are recorded.
std::vector<Transfer> transfers(const std::vector<PortAccess>& log, std::uint16_t channel) {
  const DmaPorts ports = dmaPorts(channel);
  std::vector<Transfer> out;
  // Not cleared between transfers: a value that is not written again still holds, as it does in
  // the hardware.
  Transfer t{};
  int addressByte = 0, countByte = 0;
  std::uint8_t selected = 0;
  for (const PortAccess& a : log) {
    if (a.kind != 'W') continue;
    if (a.port == ports.clearFlipFlop) addressByte = countByte = 0;
    if (a.port == ports.address) {
      t.address = static_cast<std::uint16_t>(addressByte++ ? (t.address | a.value << 8) : a.value);
    }
    if (a.port == ports.count) {
      t.count = static_cast<std::uint16_t>(countByte++ ? (t.count | a.value << 8) : a.value);
    }
    if (a.port == ports.page) t.page = static_cast<std::uint8_t>(a.value);
    if (a.port == 0x323) selected = static_cast<std::uint8_t>(a.value);
    if (a.port == 0x324 && selected == 0x42) t.cardStart = a.value;
    if (a.port == 0x325 && selected == 0x41 && (a.value & 1)) {
      t.control = static_cast<std::uint8_t>(a.value);
      out.push_back(t);
    }
  }
  return out;
}

// Card memory as the programmed I/O of the log wrote it, and the addresses
// the log read.
struct DramTrace {
  std::map<std::uint32_t, std::uint8_t> written;
  std::vector<std::uint32_t> reads;
  std::vector<std::uint32_t> writes;
};

// Registers 0x43 and 0x44 set the low 16 and the upper 8 bits of the memory address, and port
// 0x327 then reads or writes the byte there. The address does not advance by itself, so repeated
// accesses without a new address would all be recorded at the same place.
DramTrace dram(const std::vector<PortAccess>& log) {
  DramTrace trace;
  std::uint8_t selected = 0;
  std::uint32_t at = 0;
  for (const PortAccess& a : log) {
    if (a.kind == 'W' && a.port == 0x323) selected = static_cast<std::uint8_t>(a.value);
    if (a.kind == 'W' && a.port == 0x324 && selected == 0x43) at = (at & 0xFF0000) | a.value;
    if (a.kind == 'W' && a.port == 0x325 && selected == 0x44) at = (at & 0xFFFF) | (a.value << 16u);
    if (a.port == 0x327) {
      if (a.kind == 'W') {
        trace.written[at] = static_cast<std::uint8_t>(a.value);
        trace.writes.push_back(at);
      } else {
        trace.reads.push_back(at);
      }
    }
  }
  return trace;
}

// Each sample needs one more byte for its fix-up. Programmed I/O packs them tightly: 100 + 1 puts
// the second at 101, and 50 + 1 more gives 152. DMA rounds up to 32 bytes: 101 becomes 128, and
// 128 + 51 = 179 becomes 192.
TEST_F(SampleUpload, PlacesSamplesByUploadMode) {
  struct Case {
    const char* ultrasnd;
    std::uint8_t dmaUpload;
    std::uint32_t second, used;
  };
  const Case cases[] = {
      {"220,0,0,5,5", 1, 101, 152},  // no DMA channel: programmed I/O whatever was asked
      {"220,1,1,5,5", 0, 101, 152},
      {"220,1,1,5,5", 1, 128, 192},
      {"220,5,5,5,5", 1, 128, 192},
  };
  for (const Case& c : cases) {
    startMachine(c.ultrasnd);
    ASSERT_EQ(loadBytes(songOf({plain(100), plain(50)}).build(), c.dmaUpload), loadOk);
    EXPECT_EQ(address(0), 0u) << c.ultrasnd;
    EXPECT_EQ(address(1), c.second) << c.ultrasnd;
    EXPECT_EQ(cardMemoryUsed(), c.used) << c.ultrasnd;
    EXPECT_EQ(song.cardBanks[0], c.used);
  }
}

TEST_F(SampleUpload, ProgrammedIoWritesSignedBytesAndTheFixUps) {
  S3mInstrument looped = plain(50, 3);
  looped.loop = true;
  looped.loopStart = 10;
  looped.loopEnd = 40;
  const auto first = plain(100, 1);
  startMachine("220,0,0,5,5", true);
  ASSERT_EQ(loadBytes(songOf({first, looped}).build()), loadOk);
  const auto trace = dram(test::parsePortLog(portLog()));
  for (std::uint32_t i = 0; i < 100; ++i) {
    // The file's samples are unsigned and the card plays signed ones; flipping the top bit
    // converts between them.
    ASSERT_EQ(trace.written.at(i), first.data[i] ^ 0x80) << i;
  }
  for (std::uint32_t i = 0; i < 40; ++i) {
    ASSERT_EQ(trace.written.at(101 + i), looped.data[i] ^ 0x80) << i;
  }
  EXPECT_EQ(trace.written.count(141), 1u);  // the fix-up byte, nothing past it
  EXPECT_EQ(trace.written.count(142), 0u);
  // Unlooped: the last byte is copied behind the sample; looped: the loop start.
  EXPECT_EQ(trace.reads, (std::vector<std::uint32_t>{99, 111}));
  // The fix-ups are the last two writes, at 100 and at 101 + 40 = 141, so both follow after all
  // sample data has gone up.
  EXPECT_EQ(trace.writes.back(), 141u);
  EXPECT_EQ(trace.writes[trace.writes.size() - 2], 100u);
  EXPECT_EQ(trace.writes.size(), 100u + 40u + 2u);
}

TEST_F(SampleUpload, FixUpBytesForLoopedAndUnloopedSamples) {
  S3mInstrument looped = plain(1000, 5);
  looped.loop = true;
  looped.loopStart = 200;
  looped.loopEnd = 800;
  const S3mInstrument unlooped = plain(1000, 9);
  for (const char* ultrasnd : {"220,0,0,5,5", "220,1,1,5,5"}) {
    SCOPED_TRACE(ultrasnd);
    startMachine(ultrasnd);
    ASSERT_EQ(loadBytes(songOf({looped, unlooped}).build()), loadOk);
    const std::uint32_t b = address(1);
    ASSERT_EQ(b, uploadMode ? 832u : 801u);
    ASSERT_TRUE(cardHolds(0, signedBytes(looped), 800));
    EXPECT_EQ(cardByte(800), cardByte(200));
    EXPECT_NE(cardByte(800), looped.data[800] ^ 0x80);  // only 800 bytes went up
    ASSERT_TRUE(cardHolds(b, signedBytes(unlooped)));
    EXPECT_EQ(cardByte(b + 1000), cardByte(b + 999));
  }
}

// The transfers of a load: four warm-ups of one byte (or word), then each
// sample in pieces that never cross a bank or a 64 KiB (128 KiB) page of the
// controller; `last` are the last transfers of the load, or all of them.
TEST_F(SampleUpload, DmaTransfersOfEachSample) {
  std::vector<S3mInstrument> crossing(3, plain(65535));
  crossing.push_back(plain(0xFF00 - 1));
  crossing.push_back(plain(0x200));
  const Transfer warmUp8{0, 1, 0, 0, 0x21}, warmUp16{0, 1, 0, 0, 0x25};
  struct Case {
    const char* what;
    const char* ultrasnd;
    std::uint16_t channel;
    std::vector<S3mInstrument> instruments;
    std::uint32_t lastSampleAt;
    bool all;  // `last` is the whole list
    std::vector<Transfer> last;
  };
  const Case cases[] = {
      {"warm-up once, then each sample, rounded up to even",
       "220,1,1,5,5",
       1,
       {plain(100), plain(51)},
       128,
       true,
       {warmUp8, warmUp8, warmUp8, warmUp8, {0, 100, 9, 0, 0xA1}, {0, 52, 9, 128 / 16, 0xA1}}},
      {"16-bit channels count words",
       "220,5,5,5,5",
       5,
       {plain(100), plain(50)},
       128,
       true,
       {warmUp16,
        warmUp16,
        warmUp16,
        warmUp16,
        {0x8000, 50, 9, 0, 0xA5},
        {0x8000, 25, 9, static_cast<std::uint16_t>(translate16(128) >> 4), 0xA5}}},
      {"the longest sample ends with an aligned piece",
       "220,1,1,5,5",
       1,
       {plain(65535), plain(10)},
       0x10000,
       true,
       {warmUp8,
        warmUp8,
        warmUp8,
        warmUp8,
        {0, 65504, 9, 0, 0xA1},
        {0, 32, 9, 65504 / 16, 0xA1},
        {0, 10, 9, 0x1000, 0xA1}}},
      {"a sample crossing a bank is split there",
       "220,1,1,5,5",
       1,
       crossing,
       0x3FF00,
       false,
       {{0, 0x100, 9, 0x3FF0, 0xA1}, {0, 0x100, 9, 0x4000, 0xA1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startMachine(c.ultrasnd, true);
    ASSERT_EQ(loadBytes(songOf(c.instruments).build()), loadOk);
    EXPECT_EQ(address(static_cast<int>(c.instruments.size()) - 1), c.lastSampleAt);
    const auto sent = transfers(test::parsePortLog(portLog()), c.channel);
    if (c.all) {
      EXPECT_EQ(sent, c.last);
    } else {
      ASSERT_GE(sent.size(), c.last.size());
      EXPECT_EQ(std::vector<Transfer>(sent.end() - static_cast<std::ptrdiff_t>(c.last.size()),
                                      sent.end()),
                c.last);
    }
  }
}

TEST_F(SampleUpload, EveryByteOfTheLongestSampleLandsAtItsAddress) {
  const auto longest = plain(65535, 11);
  for (const char* ultrasnd : {"220,1,1,5,5", "220,5,5,5,5", "220,0,0,5,5"}) {
    SCOPED_TRACE(ultrasnd);
    startMachine(ultrasnd);
    ASSERT_EQ(loadBytes(songOf({plain(40, 3), longest}).build()), loadOk);
    const std::uint32_t a = address(1);
    ASSERT_TRUE(cardHolds(a, signedBytes(longest)));
    EXPECT_EQ(cardByte(a + 65535), cardByte(a + 65534));
  }
}

TEST_F(SampleUpload, SampleCrossingABankLandsOnBothSides) {
  std::vector<S3mInstrument> instruments(3, plain(65535));
  instruments.push_back(plain(0xFF00 - 1));
  instruments.push_back(plain(0x200));
  startMachine("220,1,1,5,5");
  ASSERT_EQ(loadBytes(songOf(instruments).build()), loadOk);
  EXPECT_EQ(address(4), 0x3FF00u);
  EXPECT_EQ(song.cardBanks, (CardBanks{0x40000, 0x120, 0, 0}));
  EXPECT_TRUE(cardHolds(0x3FF00, signedBytes(instruments.back())));
}

// Samples that fill card memory from 0 up to `address` (0x30001 or above),
// by DMA or by programmed I/O alike.
std::vector<S3mInstrument> fillTo(std::uint32_t address) {
  std::vector<S3mInstrument> instruments(3, plain(65535));
  instruments.push_back(plain(address - 0x30000 - 1));
  return instruments;
}

TEST_F(SampleUpload, BankCrossingMovesTheRestInWholeFourByteUnits) {
  // Loop end 0x105: the block is 0x106 bytes, 6 of them past the bank, and
  // the controller moves one byte more. After a move of 8 bytes that byte is
  // the staged byte after the block, not the one the move left behind.
  S3mInstrument crossing = plain(0x200, 17);
  crossing.data[0x106] = static_cast<std::uint8_t>(crossing.data[6] ^ 0x55);
  crossing.loop = true;
  crossing.loopEnd = 0x105;
  auto instruments = fillTo(0x3FF00);
  instruments.push_back(crossing);
  startMachine("220,1,1,5,5");
  ASSERT_EQ(loadBytes(songOf(instruments).build()), loadOk);
  ASSERT_EQ(address(4), 0x3FF00u);
  ASSERT_TRUE(cardHolds(0x3FF00, signedBytes(crossing), 0x105));
  EXPECT_EQ(cardByte(0x3FF00 + 0x105), cardByte(0x3FF00));  // the fix-up: the loop start
  EXPECT_EQ(cardByte(0x3FF00 + 0x106), crossing.data[0x106] ^ 0x80);
}

// A sample as the file holds it, `points` points a channel, every byte
// different from its neighbours; and the bytes the card should hold of it.
struct WideSample {
  S3mInstrument file;
  std::vector<std::uint8_t> card;  // the left channel's high bytes, signed
};

// Low bytes and the right channel follow other patterns than the left channel's high bytes, so a
// loader that picks the wrong half or the wrong channel is noticed. In 16-bit data the low byte
// comes first.
WideSample wideSample(std::uint32_t points, bool sixteenBit, bool stereo) {
  WideSample s;
  s.file.sixteenBit = sixteenBit;
  s.file.stereo = stereo;
  for (int channel = 0; channel < (stereo ? 2 : 1); ++channel) {
    for (std::uint32_t i = 0; i < points; ++i) {
      const auto high = static_cast<std::uint8_t>(i * 7 + 3 + channel * 101);
      if (sixteenBit) s.file.data.push_back(static_cast<std::uint8_t>(i * 13 + 200));
      s.file.data.push_back(high);
      if (channel == 0) s.card.push_back(high ^ 0x80);
    }
  }
  return s;
}

TEST_F(SampleUpload, SixteenBitAndStereoSamplesGoUpAsTheirLeftChannelsHighBytes) {
  struct Case {
    const char* what;
    bool sixteenBit, stereo, loop;
  };
  const Case cases[] = {
      {"16-bit", true, false, false},
      {"16-bit looped", true, false, true},
      {"16-bit stereo", true, true, false},
      {"8-bit stereo", false, true, true},
  };
  const S3mInstrument after = plain(50, 9);
  for (const Case& c : cases) {
    WideSample wide = wideSample(301, c.sixteenBit, c.stereo);
    wide.file.loop = c.loop;
    wide.file.loopStart = 40;
    wide.file.loopEnd = 250;
    // The same sample as plain 8-bit data: placed and sized alike.
    S3mInstrument narrow = wide.file;
    narrow.sixteenBit = narrow.stereo = false;
    narrow.data.clear();
    for (const std::uint8_t b : wide.card) narrow.data.push_back(b ^ 0x80);
    const std::uint32_t end = c.loop ? 250 : 301;
    for (const char* ultrasnd : {"220,0,0,5,5", "220,1,1,5,5", "220,5,5,5,5"}) {
      SCOPED_TRACE(std::string(c.what) + " " + ultrasnd);
      startMachine(ultrasnd);
      ASSERT_EQ(loadBytes(songOf({narrow, after}).build()), loadOk);
      const std::uint32_t narrowNext = address(1), narrowUsed = cardMemoryUsed();
      startMachine(ultrasnd);
      ASSERT_EQ(loadBytes(songOf({wide.file, after}).build()), loadOk);
      EXPECT_EQ(address(1), narrowNext);
      EXPECT_EQ(cardMemoryUsed(), narrowUsed);
      const auto record = loadRecord<SampleRecord>(songSampleRecord(0, 0));
      EXPECT_EQ(record.length, 301u);
      EXPECT_EQ(record.end, end);
      EXPECT_EQ(record.is16Bit, 0);  // the card holds 8-bit data
      ASSERT_TRUE(cardHolds(0, wide.card, end));
      EXPECT_EQ(cardByte(end), c.loop ? wide.card[40] : wide.card[end - 1]);
      ASSERT_TRUE(cardHolds(narrowNext, signedBytes(after)));
    }
  }
}

TEST_F(SampleUpload, LongSixteenBitSampleAcrossABankLandsByteForByte) {
  // 65,535 points: 131,070 bytes in the file, read in pieces; on the card
  // from 0x3C000 across the bank at 0x40000.
  const WideSample wide = wideSample(65535, true, false);
  auto instruments = fillTo(0x3C000);
  instruments.push_back(wide.file);
  instruments.push_back(plain(64, 5));
  for (const char* ultrasnd : {"220,1,1,5,5", "220,5,5,5,5", "220,0,0,5,5"}) {
    SCOPED_TRACE(ultrasnd);
    startMachine(ultrasnd);
    ASSERT_EQ(loadBytes(songOf(instruments).build()), loadOk);
    const std::uint32_t a = address(4);
    ASSERT_EQ(a, 0x3C000u);
    ASSERT_TRUE(cardHolds(a, wide.card));
    EXPECT_EQ(cardByte(a + 65535), wide.card[65534]);
    const std::uint32_t b = address(5);
    ASSERT_TRUE(cardHolds(b, signedBytes(instruments.back())));
  }
}

// In a stereo file the last byte belongs to the right channel, which never reaches the card.
// Cutting it off must still fail the load, since the sample is expected in full length.
TEST_F(SampleUpload, WideSamplesAreReadWhole) {
  // The sample lies last in the file: the module ends with its last byte.
  for (const auto& [sixteenBit, stereo] : {std::pair{true, false}, {true, true}, {false, true}}) {
    SCOPED_TRACE(std::to_string(sixteenBit) + " " + std::to_string(stereo));
    const auto bytes = songOf({wideSample(20000, sixteenBit, stereo).file}).build();
    startMachine();
    ASSERT_EQ(loadBytes(bytes), loadOk);
    EXPECT_EQ(moduleBytes(), bytes.size());
    freeModule();
    startMachine();
    EXPECT_EQ(loadBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)), loadCorrupted);
  }
}

// A DMA controller whose transfers never finish.
class StuckController : public platform::PortDevice {
 public:
  std::uint8_t in8(std::uint16_t) override { return 0; }
  void out8(std::uint16_t, std::uint8_t) override {}
};

TEST_F(SampleUpload, DmaThatNeverFinishesFailsTheLoad) {
  startMachine("220,1,1,5,5");
  StuckController stuck;
  // Ports 0x00 to 0x0F are the first 8237, which serves DMA channel 1 used here.
  machine().bus().attach(0x00, 0x0F, &stuck);
  const std::size_t before = machine().dos().blocksHeld();
  EXPECT_EQ(loadBytes(songOf({plain(100)}).build()), loadCorrupted);
  EXPECT_EQ(machine().dos().blocksHeld(), before + 2);  // the song's blocks, until freeModule
  freeModule();
  EXPECT_EQ(machine().dos().blocksHeld(), before);
  // The bus was given a pointer to a local object, so it is detached before that object goes out
  // of scope.
  machine().bus().detach(0x00, 0x0F);
}

// The instrument is still counted, but no transfer starts and no byte of card memory is written.
// The flag is back at 0 afterwards, so a later loadModule is not affected.
TEST_F(SampleUpload, NoSamplesLoadReadsAndUploadsNothing) {
  startMachine("220,1,1,5,5", true);
  ASSERT_EQ(loadModuleNoSamples("missing", 0, 1), loadFileNotFound);
  writeFile("song.s3m", songOf({plain(100)}).build());
  setCardPort(0x220);
  ASSERT_EQ(loadModuleNoSamples("song.s3m", 0, 1), loadOk);
  EXPECT_EQ(noSamplesFlag, 0);
  EXPECT_EQ(cardMemoryUsed(), 0u);
  EXPECT_EQ(song.instrumentCount, 1);
  const auto log = test::parsePortLog(portLog());
  EXPECT_TRUE(transfers(log, 1).empty());
  EXPECT_TRUE(dram(log).writes.empty());
  EXPECT_FALSE(log.empty());  // the card was reset
}

}  // namespace
