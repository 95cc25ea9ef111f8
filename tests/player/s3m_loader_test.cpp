/*
 * Checks how S3M files built in memory end up in the player's global song: orders, packed
 * patterns, channel map, pans, header values, instrument records and result codes. A test fills an
 * S3mSong, hands its bytes to loadBytes and then reads song, or decodes a stored pattern through
 * pattern(). Because that state is global, tests that load several files in a loop call
 * startMachine before each load. Later tests cover formats that are recognised but not loaded,
 * memory shortage, and a module that lies inside a larger file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "player/module_player.h"
#include "player/song.h"
#include "tests/player/player_fixture.h"
#include "tests/player/s3m_builder.h"

namespace {

using test::PackedCell;
using test::S3mEntry;
using test::S3mInstrument;
using test::S3mSong;

class S3mLoader : public test::PlayerTest {};

// The smallest song used here that still has a pattern: order list {0} and 64 bare row ends.
S3mSong oneEmptyPattern() {
  S3mSong s;
  s.patterns.push_back(test::packS3mPattern({}));
  return s;
}

// Reads the global song, so it is valid only after a load that kept pattern p; a dropped pattern
// has a null pointer there.
std::vector<test::PackedRow> pattern(int p) {
  return test::decodePackedPattern(song.patterns[static_cast<std::size_t>(p)]);
}

// 254 is a marker that is skipped and 255 ends the list, so of the six header entries 0, 1 and 2
// remain. Pattern 3 stands behind the end and is not referenced, though the header's pattern count
// still includes it.
TEST_F(S3mLoader, OrderListSkipsMarkersAndStopsAtTheEnd) {
  S3mSong s;
  s.orders = {0, 1, 254, 2, 255, 3};
  for (int p = 0; p < 4; ++p) s.patterns.push_back(test::packS3mPattern({}));
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  EXPECT_EQ(song.headerOrderCount, 6);
  EXPECT_EQ(song.orderCount, 3);
  EXPECT_EQ(song.orders[0], 0);
  EXPECT_EQ(song.orders[1], 1);
  EXPECT_EQ(song.orders[2], 2);
  EXPECT_EQ(song.patternsReferenced, 3);
  EXPECT_EQ(song.headerPatternCount, 4);
}

// Each case runs on a channel of its own, one row per step, so the effect
// memory holds what the earlier steps left on that channel.
struct CommandCase {
  const char* what;
  std::vector<std::pair<int, int>> steps;     // S3M letter and info, row by row
  std::vector<std::pair<int, int>> expected;  // stored code (-1: none stored) and parameter
};

// Several rows pin down how info bytes are read. C15 is decimal digits, so 0x15 becomes 15. D and
// F pick a fine variant from the nibbles: DF3 is stored as 0x1B with 3, while D0F and DF0 stay
// normal slides. A zero info takes its variant from memory: D00 after D3F keeps code 0x1A but
// stores parameter 0, whereas S00 after SD3 repeats both code and parameter. X90 stores no command
// at all.
const std::vector<CommandCase> commandCases = {
    {"D3F then D00", {{'D', 0x3F}, {'D', 0x00}}, {{0x1A, 3}, {0x1A, 0}}},
    {"DF3 fine down", {{'D', 0xF3}}, {{0x1B, 3}}},
    {"D0F is a normal slide", {{'D', 0x0F}}, {{0x0A, 0x0F}}},
    {"DF0 is a normal slide", {{'D', 0xF0}}, {{0x0A, 0xF0}}},
    {"D32 keeps its low nibble", {{'D', 0x32}}, {{0x0A, 0x02}}},
    {"EE5", {{'E', 0xE5}}, {{0x22, 5}}},
    {"EF2", {{'E', 0xF2}}, {{0x12, 2}}},
    {"E20", {{'E', 0x20}}, {{0x02, 0x20}}},
    {"FE3 then F00", {{'F', 0xE3}, {'F', 0x00}}, {{0x21, 3}, {0x21, 0}}},
    {"FF1", {{'F', 0xF1}}, {{0x11, 1}}},
    {"C15", {{'C', 0x15}}, {{0x0D, 15}}},
    {"XA4", {{'X', 0xA4}}, {{0x08, 0x7F}}},
    {"X90", {{'X', 0x90}}, {{-1, 0}}},
    {"X80", {{'X', 0x80}}, {{0x08, 0xFF}}},
    {"S00 after SD3", {{'S', 0xD3}, {'S', 0x00}}, {{0x1D, 3}, {0x1D, 3}}},
    {"S83", {{'S', 0x83}}, {{0x08, 0x33}}},
    {"SB2", {{'S', 0xB2}}, {{0x16, 0x82}}},
    {"S64 has no effect", {{'S', 0x64}}, {{0x7F, 4}}},
    {"H50", {{'H', 0x50}}, {{0x04, 0}}},
    {"H53", {{'H', 0x53}}, {{0x04, 0x53}}},
    {"Z0F", {{'Z', 0x0F}}, {{0x08, 0xFF}}},
    {"A06 T7D V20", {{'A', 6}, {'T', 0x7D}, {'V', 0x20}}, {{0x0F, 6}, {0x0E, 0x7D}, {0x23, 0x20}}},
    {"letters without effect keep the parameter", {{'M', 0x12}, {'N', 0}}, {{0x7F, 0x12}, {-1, 0}}},
    {"G J K L O Q R U I",
     {{'G', 1}, {'J', 2}, {'K', 3}, {'L', 4}, {'O', 5}, {'Q', 6}, {'R', 7}, {'U', 8}, {'I', 9}},
     {{0x03, 1},
      {0x00, 2},
      {0x06, 3},
      {0x05, 4},
      {0x09, 5},
      {0x19, 6},
      {0x07, 7},
      {0x24, 8},
      {0x20, 9}}},
};

TEST_F(S3mLoader, CommandsBecomeEffectNumbers) {
  S3mSong s;
  // The default settings switch channels 16 to 31 off. Here all 32 are enabled, so file channel c
  // keeps the number c after loading and the cases can be found again by it.
  for (std::size_t c = 0; c < 32; ++c) s.channelSettings[c] = static_cast<std::uint8_t>(c & 15);
  // One channel for each case, so the table cannot grow beyond 32 entries.
  ASSERT_LE(commandCases.size(), 32u);
  // Ten rows are enough for the longest case, which has nine steps; a case with more than ten
  // would need more rows here.
  std::vector<test::S3mRow> rows(10);
  for (std::size_t c = 0; c < commandCases.size(); ++c) {
    const auto& steps = commandCases[c].steps;
    for (std::size_t r = 0; r < steps.size(); ++r) {
      rows[r].push_back(S3mEntry{static_cast<int>(c), -1, 0, -1, steps[r].first, steps[r].second});
    }
  }
  s.patterns.push_back(test::packS3mPattern(rows));
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  const auto decoded = pattern(0);
  for (std::size_t c = 0; c < commandCases.size(); ++c) {
    const auto& expected = commandCases[c].expected;
    for (std::size_t r = 0; r < expected.size(); ++r) {
      // A cell may be absent altogether when nothing was stored for the channel. That counts as
      // command -1 with parameter 0, the same as the table's "none stored".
      const PackedCell* found = nullptr;
      for (const auto& cell : decoded[r]) {
        if (cell.channel == static_cast<int>(c)) found = &cell;
      }
      const int command = found ? found->command : -1;
      const int parameter = found ? found->parameter : 0;
      EXPECT_EQ(command, expected[r].first) << commandCases[c].what << ", row " << r;
      EXPECT_EQ(parameter, expected[r].second) << commandCases[c].what << ", row " << r;
    }
  }
}

// The entries are packed in the order 2, 0, 5 to show that the loader sorts them by channel.
// Volume 0 and no volume must stay apart: channel 5 gives 0 and channel 0 gives -1.
TEST_F(S3mLoader, CellsKeepNoteInstrumentAndVolume) {
  S3mSong s;
  s.patterns.push_back(
      test::packS3mPattern({{S3mEntry{2, 0x41, 3, 40, -1, 0}, S3mEntry{0, 254, 0, -1, -1, 0},
                             S3mEntry{5, -1, 0, 0, -1, 0}}}));
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  const auto row = pattern(0)[0];
  ASSERT_EQ(row.size(), 3u);  // ascending channel order
  EXPECT_EQ(row[0].channel, 0);
  EXPECT_EQ(row[0].note, 254);
  EXPECT_EQ(row[0].instrument, 255);  // instrument 0 is none
  EXPECT_EQ(row[0].volume, -1);
  EXPECT_EQ(row[1].channel, 2);
  EXPECT_EQ(row[1].note, 0x41);
  EXPECT_EQ(row[1].instrument, 2);  // counted from 0
  EXPECT_EQ(row[1].volume, 40);
  EXPECT_EQ(row[2].channel, 5);
  EXPECT_EQ(row[2].note, -1);
  EXPECT_EQ(row[2].volume, 0);
  // Highest channel in use plus one, not the number of channels with notes: channel 5 gives 6.
  EXPECT_EQ(song.channelsUsed, 6);
}

// Enabled file channels are numbered without gaps: 0 to 3 keep their numbers, and 8 to 11 become 4
// to 7. The pan follows the setting's value, 0 to 7 left and 8 to 15 right, and is stored under
// the internal number.
TEST_F(S3mLoader, StereoChannelMapAndPans) {
  S3mSong s = oneEmptyPattern();
  s.channelSettings.fill(0xFF);
  for (std::uint8_t c = 0; c < 4; ++c) s.channelSettings[c] = c;
  for (std::uint8_t c = 8; c < 12; ++c) s.channelSettings[c] = c;
  s.masterVolume = 0x80 | 0x30;
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  EXPECT_EQ(song.stereo, 1);
  EXPECT_EQ(song.headerChannels, 8);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(song.channelMap[c], c);
    EXPECT_EQ(song.initialPan[c], panLeft);
  }
  for (int c = 8; c < 12; ++c) {
    EXPECT_EQ(song.channelMap[c], c - 4);
    EXPECT_EQ(song.initialPan[c - 4], panRight);
  }
  EXPECT_EQ(song.channelMap[4], channelUnused);
  EXPECT_EQ(song.channelMap[31], channelUnused);
}

// Bit 5 of a pan byte marks it as explicit, and the byte is then stored unchanged, with that bit:
// 0x2F stays 0x2F. Without the bit the channel keeps the default, which is the centre in a mono
// song.
TEST_F(S3mLoader, MonoSongsCentreEveryChannelAndTakeExplicitPans) {
  S3mSong s = oneEmptyPattern();
  s.masterVolume = 0x30;
  s.defaultPan = true;
  s.pans[0] = 0x2F;   // explicit: right
  s.pans[1] = 0x0F;   // bit 5 clear: keeps the default
  s.pans[20] = 0x23;  // channel not enabled
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  EXPECT_EQ(song.stereo, 0);
  EXPECT_EQ(song.initialPan[0], 0x2F);
  EXPECT_EQ(song.initialPan[1], panCentre);
  EXPECT_EQ(song.initialPan[2], panCentre);
}

// File channel 9 is the only enabled one and becomes channel 0, so the count is 1 and not 10. The
// skipped entry has five bytes behind its channel byte; if the loader did not step over all of
// them, the entry for channel 9 would be read from the wrong place.
TEST_F(S3mLoader, ChannelsUsedCountsInternalChannels) {
  S3mSong s;
  s.channelSettings.fill(0xFF);
  s.channelSettings[9] = 9;
  // File channel 3 is not enabled: its entry's bytes are skipped.
  s.patterns.push_back(test::packS3mPattern(
      {{S3mEntry{3, 0x50, 1, 30, 'A', 3}, S3mEntry{9, 0x40, 1, 64, 'T', 0x90}}}));
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  EXPECT_EQ(song.headerChannels, 1);
  EXPECT_EQ(song.channelMap[9], 0);
  EXPECT_EQ(song.channelsUsed, 1);
  const auto row = pattern(0)[0];
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].channel, 0);
  EXPECT_EQ(row[0].note, 0x40);
  EXPECT_EQ(row[0].command, 0x0E);
  EXPECT_EQ(row[0].parameter, 0x90);
}

TEST_F(S3mLoader, PatternWithFewerRowEndsEndsWithEmptyRows) {
  S3mSong s;
  s.orders = {0, 1};
  auto shortPattern = test::packS3mPattern({{S3mEntry{0, 0x40, 1}}, {}, {S3mEntry{1, 0x42, 1}}}, 3);
  // A last entry cut off by the pattern's end is dropped.
  shortPattern.push_back(0x21);
  shortPattern.push_back(0x45);
  s.patterns.push_back(shortPattern);
  // What follows in the file would read as notes on every row.
  std::vector<test::S3mRow> busy(64, test::S3mRow{S3mEntry{4, 0x30, 1}});
  s.patterns.push_back(test::packS3mPattern(busy));
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  std::size_t bytes = 0;
  const auto rows = test::decodePackedPattern(song.patterns[0], &bytes);
  EXPECT_EQ(rows[0].size(), 1u);
  EXPECT_EQ(rows[2].size(), 1u);
  for (int r = 3; r < 64; ++r) EXPECT_TRUE(rows[static_cast<std::size_t>(r)].empty()) << r;
  // A note and instrument entry takes 3 bytes and a row end 1: row 0 has 4, row 1 has 1, row 2 has
  // 4, and the 61 rows added by the loader have 1 each.
  EXPECT_EQ(bytes, 4u + 1u + 4u + 61u);
  EXPECT_EQ(song.patterns[1], song.patterns[0] + bytes);
  // The busy pattern uses channel 4, which gives 5.
  EXPECT_EQ(song.channelsUsed, 5);
}

// One byte decides: 12353 bytes are dropped and 12352 are taken. Both patterns are in the order
// list, so the null pointer comes from the length alone.
TEST_F(S3mLoader, OverlongPatternIsDropped) {
  S3mSong s;
  s.orders = {0, 1};
  s.patterns.push_back(std::vector<std::uint8_t>(12353, 0));
  s.patterns.push_back(std::vector<std::uint8_t>(12352, 0));  // 12352 row ends: the limit
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  EXPECT_EQ(song.patterns[0], nullptr);
  ASSERT_NE(song.patterns[1], nullptr);
  // Only the first 64 row ends are kept, and the dropped pattern adds nothing.
  EXPECT_EQ(song.patternBytes, 64u);
}

// Each case changes one header value that selects something else. Tempo 32 is replaced by 127,
// while 33 is kept. Flag 0x10 narrows the period range. Flag 0x40 turns on fast volume slides, and
// so does tracker 0x1300 without any flag. Speed 0 is stored as it is.
TEST_F(S3mLoader, HeaderValues) {
  struct Case {
    std::uint16_t flags, tracker;
    std::uint8_t tempo;
    std::uint8_t expectTempo, expectFast;
    std::uint32_t expectMax, expectMin;
  };
  const Case cases[] = {
      {0, 0x1320, 32, 127, 0, 27392, 4},
      {0x10, 0x1320, 33, 33, 0, 3424, 453},
      {0x40, 0x1320, 125, 125, 1, 27392, 4},
      {0, 0x1300, 150, 150, 1, 27392, 4},
  };
  for (const Case& c : cases) {
    S3mSong s = oneEmptyPattern();
    s.flags = c.flags;
    s.tracker = c.tracker;
    s.tempo = c.tempo;
    s.speed = 0;
    s.globalVolume = 48;
    // Fills all 28 bytes of the name field, leaving no room for a terminator in the file; the
    // string compare below needs one in song.name.
    s.name = "a name of twenty-eight chars";
    startMachine();
    ASSERT_EQ(loadBytes(s.build()), loadOk);
    EXPECT_EQ(song.initialTempo, c.expectTempo);
    EXPECT_EQ(song.fastVolumeSlides, c.expectFast);
    EXPECT_EQ(song.maxPeriod, c.expectMax);
    EXPECT_EQ(song.minPeriod, c.expectMin);
    EXPECT_EQ(song.initialSpeed, 0);
    EXPECT_EQ(song.initialGlobalVolume, 48);
    EXPECT_EQ(song.formatKind, formatS3m);
    EXPECT_EQ(song.tempoMode, 1);
    EXPECT_EQ(song.rowLimit[255], 63);
    EXPECT_STREQ(song.name, "a name of twenty-eight chars");
    freeModule();
  }
}

TEST_F(S3mLoader, InstrumentRecords) {
  S3mSong s = oneEmptyPattern();
  S3mInstrument looped;
  looped.data.assign(1000, 0x80);
  looped.loop = true;
  looped.loopStart = 200;
  looped.loopEnd = 800;
  looped.volume = 50;
  looped.c2Speed = 16726;
  looped.name = "looped";
  S3mInstrument adlib;
  adlib.type = 2;
  adlib.name = "adlib";
  S3mInstrument overlong;
  overlong.data.assign(100, 0x80);
  overlong.loop = true;
  overlong.loopEnd = 150;
  overlong.c2Speed = 0;
  s.instruments = {looped, adlib, overlong};
  // The second argument 0 asks for programmed I/O, so samples lie on the card without padding and
  // the addresses below can be added up by hand.
  ASSERT_EQ(loadBytes(s.build(), 0), loadOk);

  EXPECT_EQ(song.instrumentCount, 3);
  // An instrument without a sample takes 31 bytes, one with a sample 86. The records are stored
  // back to back, as the pointer checks show.
  EXPECT_EQ(song.instrumentBytes, 86u + 31u + 86u);
  EXPECT_EQ(song.instruments[1], song.instruments[0] + 86);
  EXPECT_EQ(song.instruments[2], song.instruments[1] + 31);
  const auto first = loadRecord<InstrumentRecord>(song.instruments[0]);
  EXPECT_STREQ(first.name, "looped");
  EXPECT_EQ(first.kind, 0);
  EXPECT_EQ(first.sampleCount, 1);
  const auto second = loadRecord<InstrumentRecord>(song.instruments[1]);
  EXPECT_STREQ(second.name, "adlib");
  EXPECT_EQ(second.sampleCount, 0);
  // Null for an instrument without samples, for a sample index past the count and for an
  // instrument past the count.
  EXPECT_EQ(songSampleRecord(1, 0), nullptr);
  EXPECT_EQ(songSampleRecord(0, 1), nullptr);
  EXPECT_EQ(songSampleRecord(3, 0), nullptr);

  const auto a = loadRecord<SampleRecord>(songSampleRecord(0, 0));
  EXPECT_EQ(a.cardAddress, 0u);
  // For a looped sample the loop end is the end of what is played and uploaded, so 800 of the 1000
  // points count.
  EXPECT_EQ(a.end, 800u);
  EXPECT_EQ(a.length, 1000u);
  EXPECT_EQ(a.loopStart, 200u);
  EXPECT_EQ(a.volume, 50);
  EXPECT_EQ(a.c2Speed, 16726);
  // The value falls as c2Speed rises: 8363 * 4096 / 16726 is 2048.
  EXPECT_EQ(a.periodScale, 2048u);
  EXPECT_EQ(a.loopMode, 1);
  EXPECT_EQ(a.defaultPan, 128);
  EXPECT_EQ(a.relativeNote, 0);
  const auto c = loadRecord<SampleRecord>(songSampleRecord(2, 0));
  EXPECT_EQ(c.end, 100u);  // the loop end lies past the length
  // This is 8363 * 4096 undivided, so a c2Speed of 0 must not reach a division; it gives the same
  // result as 1 would.
  EXPECT_EQ(c.periodScale, 34254848u);
  // The first sample takes 800 bytes and its fix-up byte. The Adlib instrument between them takes
  // no card memory.
  EXPECT_EQ(c.cardAddress, 801u);
  EXPECT_EQ(cardMemoryUsed(), 801u + 101u);
  EXPECT_EQ(moduleBytes(), s.build().size());
}

// With no orders, instruments or patterns the file is just its 96-byte header. Even without a
// single channel the voice count is 14, the lowest the card's GF1 chip works with.
TEST_F(S3mLoader, EmptyCountsLoad) {
  S3mSong s;
  s.orders.clear();
  ASSERT_EQ(loadBytes(s.build()), loadOk);
  EXPECT_EQ(song.orderCount, 0);
  EXPECT_EQ(song.instrumentCount, 0);
  EXPECT_EQ(song.patternBytes, 0u);
  EXPECT_EQ(song.channelsUsed, 0);
  EXPECT_EQ(song.activeVoices, 14);
  EXPECT_EQ(song.frequencyConstant, 332528u);
}

TEST_F(S3mLoader, ResultCodes) {
  S3mSong full = oneEmptyPattern();
  S3mInstrument sample;
  sample.data.assign(500, 0x90);
  full.instruments = {sample};
  const auto bytes = full.build();
  // The offset where the tables end, 0x65. After padding, the instrument header lies at 0x70 to
  // 0xBF and the pattern starts at 0xC0, so a cut at 0x90 falls inside the instrument header and
  // one at 0xC0 leaves it whole but takes away the pattern.
  const std::size_t patternStart = 0x60 + 1 + 2 + 2;
  // Long enough to reach the place of a MOD signature at 1080, yet without one.
  std::vector<std::uint8_t> unknown(2000, 0x41);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint8_t result;
  };
  const Case cases[] = {
      {"empty file", {}, loadUnknownFormat},
      {"no signature", unknown, loadUnknownFormat},
      {"short S3M header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x50),
       loadCorrupted},
      {"cut in the instrument header",
       std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x90), loadCorrupted},
      {"cut in the pattern", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0xC0),
       loadCorrupted},
      {"cut in the sample", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1),
       loadCorrupted},
      {"whole", bytes, loadOk},
  };
  ASSERT_LT(patternStart, 0x90u);
  for (const Case& c : cases) {
    startMachine();
    // Taken after startMachine, so the comparison covers only what this load holds.
    const std::size_t before = machine().dos().blocksHeld();
    EXPECT_EQ(loadBytes(c.bytes), c.result) << c.what;
    if (c.result == loadOk) {
      EXPECT_EQ(moduleBytes(), bytes.size());
    } else {
      EXPECT_EQ(moduleBytes(), 0u) << c.what;
    }
    // An unknown format is refused before any DOS memory is taken. A corrupted file may keep
    // blocks, so for it the count is compared only after freeModule.
    if (c.result == loadUnknownFormat) {
      EXPECT_EQ(machine().dos().blocksHeld(), before) << c.what;
    }
    freeModule();
    EXPECT_EQ(machine().dos().blocksHeld(), before) << c.what;
    // Frees once more with nothing loaded: a second call has to be harmless.
    freeModule();
  }
  startMachine();
  EXPECT_EQ(loadModule("missing.s3m", 0, 1), loadFileNotFound);
}

// The cut at 0x50 lies behind the name and the "SCRM" mark at 0x2C, so both are read before the
// load fails, and song keeps them.
TEST_F(S3mLoader, FileCutInItsHeaderKeepsTheName) {
  const auto bytes = oneEmptyPattern().build();
  EXPECT_EQ(loadBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x50)),
            loadCorrupted);
  EXPECT_STREQ(song.name, "test song");
  EXPECT_EQ(song.formatKind, formatS3m);
}

// A MOD signature ends at byte 1084, and this file is only 178 bytes long. The format check must
// not refuse it for being too short for a MOD.
TEST_F(S3mLoader, ShortS3mFileLoads) {
  const auto bytes = oneEmptyPattern().build();
  ASSERT_LT(bytes.size(), 1084u);
  EXPECT_EQ(loadBytes(bytes), loadOk);
  EXPECT_EQ(song.formatKind, formatS3m);
}

// The load reports success and fills in the format, and for MOD the channel count, which comes
// from the signature: 6CHN gives 6 and 16CH gives 16. Orders and instruments stay at 0 and no DOS
// memory is held.
TEST_F(S3mLoader, ModAndXmAreRecognisedAndNotLoaded) {
  struct Case {
    const char* signature;
    int channels;
  };
  const Case cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4},
                        {"OCTA", 8}, {"6CHN", 6}, {"16CH", 16}};
  for (const Case& c : cases) {
    // The smallest file that holds the whole signature, at 1080 to 1083.
    std::vector<std::uint8_t> mod(1084, 0);
    std::memcpy(&mod[1080], c.signature, 4);
    startMachine();
    EXPECT_EQ(loadBytes(mod), loadOk) << c.signature;
    EXPECT_EQ(song.formatKind, formatMod) << c.signature;
    EXPECT_EQ(song.headerChannels, c.channels) << c.signature;
    EXPECT_EQ(song.orderCount, 0);
    EXPECT_EQ(machine().dos().blocksHeld(), 0u);
  }
  // A signature beyond a short file's end is no signature.
  std::vector<std::uint8_t> cut(1083, 0);
  startMachine();
  EXPECT_EQ(loadBytes(cut), loadUnknownFormat);

  std::vector<std::uint8_t> xm(300, 0);
  std::memcpy(xm.data(), "Extended Module: song", 21);
  startMachine();
  EXPECT_EQ(loadBytes(xm), loadOk);
  EXPECT_EQ(song.formatKind, formatXm);
  EXPECT_EQ(song.instrumentCount, 0);
  EXPECT_EQ(machine().dos().blocksHeld(), 0u);
}

TEST_F(S3mLoader, OutOfMemoryReleasesWhatItTook) {
  S3mSong s = oneEmptyPattern();
  s.instruments.assign(3, S3mInstrument{});
  startMachine();
  // Leave DOS a free block of 10 paragraphs: room for one instrument record.
  const auto room = machine().dos().largestFreeBlock();
  // Of the 11 paragraphs left over, DOS takes one for its own block header, which leaves 160
  // bytes.
  ASSERT_TRUE(machine().dos().allocate(static_cast<std::uint16_t>(room - 11)).ok());
  EXPECT_EQ(loadBytes(s.build()), loadOutOfMemory);
  // The block allocated by the test itself is the only one left, without a call to freeModule: on
  // this error the loader cleans up on its own.
  EXPECT_EQ(machine().dos().blocksHeld(), 1u);
  EXPECT_EQ(instrumentBlock, 0);
}

// The file itself is well formed; 130 instruments are simply more than the player's tables accept.
TEST_F(S3mLoader, SongsBeyondTheModelAreRefused) {
  S3mSong s = oneEmptyPattern();
  s.instruments.assign(130, S3mInstrument{});
  EXPECT_EQ(loadBytes(s.build()), loadCorrupted);
}

// The module's pointers count from its own start, so the loader has to add the offset to each of
// them. 300 is not a multiple of 16, which would reveal pointers taken from the start of the outer
// file. The filler behind the module must not count as module bytes.
TEST_F(S3mLoader, LoadsFromAnOffsetInsideItsFile) {
  S3mSong s = oneEmptyPattern();
  S3mInstrument sample;
  sample.data.assign(64, 0x10);
  s.instruments = {sample};
  auto bytes = std::vector<std::uint8_t>(300, 0xEE);
  const auto module = s.build();
  bytes.insert(bytes.end(), module.begin(), module.end());
  bytes.resize(bytes.size() + 50, 0xEE);
  startMachine();
  writeFile("packed.dat", bytes);
  // This test calls loadModule directly, so it has to set the port itself before the load.
  setCardPort(ultrasndPort());
  EXPECT_EQ(loadModule("packed.dat", 300, 0), loadOk);
  EXPECT_EQ(moduleBytes(), module.size());
  EXPECT_EQ(song.instrumentCount, 1);
}

}  // namespace
