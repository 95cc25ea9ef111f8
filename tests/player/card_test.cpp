/*
 * Loads small songs built in memory onto an emulated machine with port logging on, then compares
 * the logged traffic with the exact sequence a GF1 must receive. The whole log is checked after a
 * load, and only the register writes when a single sample is played. Reading the log through
 * portLog ends the machine, so each test makes its checks on the card first and starts a new
 * machine for the next case. The song and the card settings are static and outlive that machine.
 * Pure helpers, such as the address formats and latch codes, are checked by value alone.
 */
#include <gtest/gtest.h>

#include "player/card.h"
#include "player/module_player.h"
#include "player/song.h"
#include "tests/player/player_fixture.h"
#include "tests/player/port_trace.h"
#include "tests/player/s3m_builder.h"

namespace {

using test::PortAccess;

class Card : public test::PlayerTest {};

// One row holds a note for each of the first channels, and the load counts channelsUsed from these
// notes, not from the settings, which enable all 32. The mask keeps each setting in 0 to 15, the
// sample channels of the S3M format.
test::S3mSong songWithChannels(int channels) {
  test::S3mSong s;
  for (std::size_t c = 0; c < 32; ++c) s.channelSettings[c] = static_cast<std::uint8_t>(c & 15);
  test::S3mRow row;
  for (int c = 0; c < channels; ++c) row.push_back(test::S3mEntry{c, 0x40, 1});
  s.patterns.push_back(test::packS3mPattern({row}));
  return s;
}

// The card reset and voice set-up, as a GF1 at 0x220 must receive them.
std::vector<PortAccess> initialisation(std::uint8_t voices, std::uint8_t dmaCode,
                                       std::uint8_t irqCode) {
  std::vector<PortAccess> seq;
  const auto w8 = [&](std::uint16_t port, std::uint16_t value) {
    seq.push_back({'W', 8, port, value});
  };
  const auto r8 = [&](std::uint16_t port) { seq.push_back({'R', 8, port, 0}); };
  // A GF1 register takes two port writes: its number goes to the select port at base + 0x103, then
  // the data byte to base + 0x105.
  const auto reg8 = [&](std::uint16_t reg, std::uint16_t value) {
    w8(0x323, reg);
    w8(0x325, value);
  };
  const auto read = [&](std::uint16_t reg) {
    w8(0x323, reg);
    r8(0x325);
  };
  reg8(0x4C, 0);
  // These reads serve only as a delay between holding the GF1 in reset (0) and releasing it (1).
  for (int i = 0; i < 60; ++i) r8(0x220);
  reg8(0x4C, 1);
  for (int i = 0; i < 60; ++i) r8(0x220);
  reg8(0x41, 0);
  reg8(0x45, 0);
  reg8(0x49, 0);
  // The register holds the voice count less one with the top two bits set: 14 voices give 0xCD, 32
  // give 0xDF.
  reg8(0x0E, static_cast<std::uint16_t>((voices - 1) | 0xC0));
  r8(0x226);
  read(0x41);
  read(0x49);
  read(0x8F);
  // All 32 voices are stopped, from the highest down, however few the song will use.
  for (int v = 31; v >= 0; --v) {
    w8(0x322, static_cast<std::uint16_t>(v));
    reg8(0x00, 3);
    reg8(0x0D, 3);
  }
  w8(0x22F, 5);
  w8(0x220, 3);
  w8(0x22B, 0);
  w8(0x22F, 0);
  w8(0x220, 3);
  w8(0x22B, dmaCode);
  // Bit 6 of the value at 0x220 decides which latch the next write to 0x22B reaches: clear for the
  // DMA code above, set for the IRQ code.
  w8(0x220, 0x43);
  w8(0x22B, irqCode);
  w8(0x322, 0);
  w8(0x220, 9);
  w8(0x322, 0);
  read(0x41);
  read(0x49);
  read(0x8F);
  reg8(0x4C, 7);
  for (int v = 0; v < voices; ++v) {
    w8(0x322, static_cast<std::uint16_t>(v));
    reg8(0x06, 0x1F);
    w8(0x323, 0x09);
    // The volume register is 16 bits wide and goes out as one word at 0x324, not as bytes.
    seq.push_back({'W', 16, 0x324, 0x4E20});
  }
  return seq;
}

// What a read returns depends on the card's state, so only its port, width and place in the order
// are compared.
std::vector<PortAccess> withoutReadValues(std::vector<PortAccess> log) {
  for (auto& a : log) {
    if (a.kind == 'R') a.value = 0;
  }
  return log;
}

TEST_F(Card, LoadSendsTheInitialisationInItsExactOrder) {
  struct Case {
    const char* ultrasnd;
    int channels;
    std::uint8_t voices, dmaCode, irqCode;
    std::uint32_t constant;
  };
  // Six channels still give 14 voices, the fewest the GF1 runs with; 20 and 32 are taken as they
  // are. DMA 4 and IRQ 9 have no latch code, so the last case expects 0 for both.
  const Case cases[] = {
      {"220,1,1,5,5", 6, 14, 1, 2, 332528},
      {"220,7,7,11,11", 20, 20, 5, 5, 474580},
      {"220,4,4,9,9", 32, 32, 0, 0, 759819},
  };
  for (const Case& c : cases) {
    startMachine(c.ultrasnd, true);
    ASSERT_EQ(loadBytes(songWithChannels(c.channels).build()), loadOk);
    EXPECT_EQ(song.channelsUsed, c.channels);
    EXPECT_EQ(song.activeVoices, c.voices);
    EXPECT_EQ(song.frequencyConstant, c.constant);
    EXPECT_TRUE(dmaWarmUpNeeded);
    const auto log = withoutReadValues(test::parsePortLog(portLog()));
    const auto expected = initialisation(c.voices, c.dmaCode, c.irqCode);
    ASSERT_EQ(log, expected) << c.ultrasnd;
  }
}

TEST_F(Card, NoCardMeansNoPortAccess) {
  test::S3mSong s = songWithChannels(4);
  test::S3mInstrument sample;
  sample.data.assign(300, 0x80);
  s.instruments = {sample};
  // The 300 bytes take 301 with the extra byte after the sample; a DMA upload rounds this up to a
  // multiple of 32, which is 320.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"200,1,1,5,5", 320}, {"2", 301}, {"", 301}};
  for (const auto& [value, used] : cases) {
    startMachine(value, true);
    EXPECT_EQ(loadBytes(s.build()), loadOk) << value;
    EXPECT_EQ(song.channelsUsed, 4);
    EXPECT_EQ(cardMemoryUsed(), used);  // placed all the same
    stopVoice(3);
    playSample(0, 0, 0, 0, 4);
    EXPECT_TRUE(portLog().empty()) << value;
  }
  startMachine(std::nullopt, true);
  EXPECT_EQ(loadBytes(s.build()), loadOk);
  EXPECT_EQ(cardPort, 0);
  EXPECT_TRUE(portLog().empty());
}

TEST_F(Card, AddressFormatsAndLatchCodes) {
  EXPECT_EQ(translate16(0x40000), 0x40000u);
  EXPECT_EQ(locationHigh(translate16(0x40000)), 0x800);
  EXPECT_EQ(locationLow(translate16(0x40000)), 0);
  // The two bank bits stay and the 18 bits below them are halved: 0x40000 + (0x3FFFE >> 1) =
  // 0x5FFFF.
  EXPECT_EQ(translate16(0x7FFFE), 0x5FFFFu);
  // The high word is the address shifted right by 7, the low word its last 7 bits shifted left by
  // 9.
  EXPECT_EQ(locationHigh(0x12345), 0x246);
  EXPECT_EQ(locationLow(0x12345), 0x45 << 9);
  EXPECT_EQ(voiceControlStart(0, false), 0);
  EXPECT_EQ(voiceControlStart(1, false), 0x08);
  EXPECT_EQ(voiceControlStart(2, true), 0x1C);

  const std::pair<int, int> irqs[] = {{2, 1},  {3, 3},  {5, 2}, {7, 4}, {11, 5},
                                      {12, 6}, {15, 7}, {9, 0}, {0, 0}};
  for (auto [irq, code] : irqs)
    EXPECT_EQ(irqLatchCode(static_cast<std::uint16_t>(irq)), code) << irq;
  const std::pair<int, int> dmas[] = {{1, 1}, {3, 2}, {5, 3}, {6, 4},
                                      {7, 5}, {0, 0}, {2, 0}, {4, 0}};
  for (auto [dma, code] : dmas)
    EXPECT_EQ(dmaLatchCode(static_cast<std::uint16_t>(dma)), code) << dma;
  EXPECT_EQ(frequencyConstantFor(0), 332528u);
  EXPECT_EQ(frequencyConstantFor(15), 355935u);
  EXPECT_EQ(frequencyConstantFor(31), 736910u);
}

TEST_F(Card, PlaySampleCarriesARelativeNoteIntoTheNextOctave) {
  test::S3mSong s = songWithChannels(1);
  test::S3mInstrument sample;
  sample.data.assign(1000, 0x80);
  sample.loop = true;
  sample.loopStart = 100;
  sample.loopEnd = 900;
  sample.volume = 40;
  test::S3mInstrument other = sample;
  s.instruments = {other, sample};
  // DMA 0 selects programmed I/O, so the second sample follows the first without rounding, at 900
  // + 1 = 901.
  startMachine("220,0,0,5,5", true);
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  std::uint8_t* bytes = songSampleRecord(1, 0);
  auto record = loadRecord<SampleRecord>(bytes);
  record.relativeNote = 3;
  storeRecord(bytes, record);
  // The fixture leaves this table at zero. A distinct value in each entry lets the volume written
  // below show which index was used: 160 for a sample volume of 40.
  for (std::size_t i = 0; i < volumeTable.size(); ++i)
    volumeTable[i] = static_cast<std::uint16_t>(i * 100);
  restartPortLog();
  playSample(5, 1, 0, 11, 4);
  playSample(5, 2, 0, 0, 4);  // no such instrument: nothing
  playSample(5, 1, 1, 0, 4);  // no such sample: nothing
  stopVoice(7);
  const auto log = test::parsePortLog(portLog());
  const auto writes = test::registerWrites(log, 0x220);
  // Semitone 2 an octave up: period (4096 * 1525 >> 8) >> 5 = 762.
  const std::uint32_t a = 901;  // the second sample's card address
  // The voice is stopped before its addresses change and started last, with 0x08 for a looping
  // sample. The frequency is 332528 / 762 = 436.
  const std::vector<std::pair<int, int>> expected = {
      {0x00, 3},
      {0x0A, static_cast<int>(locationHigh(a))},
      {0x0B, static_cast<int>(locationLow(a))},
      {0x04, static_cast<int>(locationHigh(a + 900))},
      {0x05, static_cast<int>(locationLow(a + 900))},
      {0x02, static_cast<int>(locationHigh(a + 100))},
      {0x03, static_cast<int>(locationLow(a + 100))},
      {0x00, 3},
      {0x0D, 3},
      {0x09, 160 * 100},
      {0x01, 332528 / 762},
      {0x00, 0x08},
      {0x00, 3},  // stopVoice
      {0x0D, 3},
  };
  ASSERT_EQ(writes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(writes[i].reg, expected[i].first) << i;
    EXPECT_EQ(writes[i].value, expected[i].second) << i;
  }
  EXPECT_EQ(log.front(), (PortAccess{'W', 8, 0x322, 5}));
  int delays = 0;
  for (const auto& access : log) delays += access.kind == 'R' && access.port == 0x220;
  EXPECT_EQ(delays, 18);
}

}  // namespace
