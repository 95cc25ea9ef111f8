/*
 * Feeds short scores through parseScore and arrange, then checks the cells of the resulting Song,
 * the module bytes writeS3m makes of it and the level frames modelLevels derives from it. Most
 * tests build their score with score(), whose fixed header decides the line, channel and
 * instrument numbers they expect. The tests at the end run the show's own score, arranged once by
 * showSong and shared between them, and hold it to the timeline, the size limits and the level
 * ranges of the scenes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "tools/songmaker/arranger.h"
#include "tools/songmaker/level_model.h"
#include "tools/songmaker/report.h"
#include "tools/songmaker/s3m_writer.h"
#include "tools/songmaker/score.h"

namespace {

using namespace songmaker;

// A small score around one channel; `body` adds phrases and sections.
std::string score(const std::string& body) {
  return "song \"t\"\nspeed 3\ntempo 125\nchannel 0 a pan=3\nchannel 1 b pan=12\n"
         "instrument hit kick vol=50\ninstrument tone pulse vol=40\n" +
         body;
}

Song arranged(const std::string& body) {
  return arrange(parseScore(score(body)));
}

// `order` is a position in the order list, not a pattern number: two orders that share a pattern
// yield the same cell. The reference points into `song`, which must outlive it.
const Cell& cellAt(const Song& song, int order, int row, int channel) {
  return song.patterns[static_cast<std::size_t>(song.orders[static_cast<std::size_t>(order)])].at(
      row, channel);
}

// The octave goes in the high four bits and the semitone above C in the low four: d#5 is octave 5,
// semitone 3, so 0x53.
std::uint8_t noteByte(int octave, int semitone) {
  return static_cast<std::uint8_t>(octave << 4 | semitone);
}

TEST(ScoreTest, FaultsNameTheirLine) {
  struct Case {
    std::string body;
    int line;
    std::string says;
  };
  const std::vector<Case> cases{
      {"tune 3\n", 8, "unknown directive"},
      {"phrase p hit\n  x . . .\n", 8, "not a whole number of 64-row bars"},
      {"phrase p hit\n  x . . | .\n", 9, "bar line at row 12"},
      {"phrase p nothing\n  x\n", 8, "unknown instrument 'nothing'"},
      {"phrase p hit\n  [x x x] . . .  . . . .  . . . .  . . . .\n", 9, "does not divide evenly"},
      {"phrase p hit\n  x/H2 . . .  . . . .  . . . .  . . . .\n", 9,
       "not a letter and two hex digits"},
      {"phrase p hit\n  ~ . . .  . . . .  . . . .  . . . .\n", 9, "no lasting effect"},
      {"phrase p hit swing=2\n", 8, "not swing"},
      {"phrase p hit\n  x . . .  . . . .  . . . .  . . . .\nsection s at 0 bars 2\n  a p\n", 11,
       "fills 1 bars of section s's 2"},
      {"section s at 3 bars 1\n", 8, "the song is at 0"},
      {"section s at 0 bars 1\n  a missing\n", 9, "unknown phrase 'missing'"},
      {"section s at 0 bars 1\n  c _\n", 9, "unknown channel 'c'"},
      {"section s at 0 bars 1 global=65\n", 8, "global volume"},
      {"section s at 0 bars 1 loud=3\n", 8, "a section takes global=, not loud"},
  };
  for (const Case& c : cases) {
    try {
      // Reaching the line after this call means the score was accepted, which is the failure; the
      // body is printed because all cases share this loop.
      parseScore(score(c.body));
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const ScoreError& error) {
      EXPECT_EQ(error.line(), c.line) << c.body;
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

TEST(ScoreTest, UnknownRecipeParametersAreRefused) {
  try {
    arrange(parseScore("channel 0 a\ninstrument k kick wobble=3\nsection s at 0 bars 1\n"));
    ADD_FAILURE() << "accepted an unknown parameter";
  } catch (const ScoreError& error) {
    EXPECT_EQ(error.line(), 2);
    EXPECT_NE(std::string(error.what()).find("no parameter 'wobble'"), std::string::npos);
  }
}

TEST(ArrangerTest, TokensBecomeCells) {
  const Song song = arranged(
      "phrase p tone\n"
      "  | c4 d#5:33 X = [a3 bb3] -:20 e4/H34 ~  @hit x . . .  . . . . |\n"
      "section s at 0 bars 1\n"
      "  a p\n");
  // Instruments count from 1 in the order they are declared; 0 in a cell means none.
  const int tone = 2, hit = 1;
  struct Expect {
    int row;
    std::uint8_t note, instrument, volume;
    // Command letters are stored from A = 1, so H is 8. The defaults stand for a cell without a
    // command.
    std::uint8_t command = 0, info = 0;
  };
  const std::vector<Expect> cells{
      {0, noteByte(4, 0), tone, 40},  // the instrument's default volume
      {4, noteByte(5, 3), tone, 33},
      {8, noteByte(4, 0), tone, 64},  // X: the phrase's note, accented
      {12, noteCut, 0, noVolume},
      {16, noteByte(3, 9), tone, 40},  // a group splits the step in two
      {18, noteByte(3, 10), tone, 40},
      {20, noNote, 0, 20},  // a volume alone
      {24, noteByte(4, 4), tone, 40, 'H' - 'A' + 1, 0x34},
      {27, noNote, 0, noVolume, 'H' - 'A' + 1, 0x34},  // the vibrato lasts its step
      {31, noNote, 0, noVolume, 'H' - 'A' + 1, 0x34},  // and the one '~' continues
      {32, noteByte(4, 0), hit, 40},                   // another instrument, the phrase's volume
  };
  // Each token takes four rows, so the rows run 0, 4, 8 and so on, while `@hit` takes no time: the
  // x after it is the ninth step, at row 32. Its volume is tone's 40, not the 50 that hit
  // declares.
  for (const Expect& e : cells) {
    const Cell& c = cellAt(song, 0, e.row, 0);
    EXPECT_EQ(c.note, e.note) << "row " << e.row;
    EXPECT_EQ(c.instrument, e.instrument) << "row " << e.row;
    EXPECT_EQ(c.volume, e.volume) << "row " << e.row;
    EXPECT_EQ(c.command, e.command) << "row " << e.row;
    EXPECT_EQ(c.info, e.info) << "row " << e.row;
  }
  // Dots must leave cells untouched, and a channel the section does not mention must stay empty.
  EXPECT_TRUE(cellAt(song, 0, 33, 0).empty());
  EXPECT_TRUE(cellAt(song, 0, 0, 1).empty());
}

// The item on channel a applies all its changes to one c4: +14 semitones is an octave and two,
// giving d5; v50 halves volume 40 to 20; d8 moves the note from row 0 to row 8. The gate of 2
// moves along with it, so the cut falls on row 10. The repeat fills two bars and `_` leaves the
// third empty.
TEST(ArrangerTest, ItemsTransposeScaleDelayAndRepeat) {
  const Song song = arranged(
      "phrase p tone vol=40 gate=2\n"
      "  c4 . . .  . . . .  . . . .  . . . .\n"
      "section s at 0 bars 3\n"
      "  a p[+14,v50,d8,@hit]*2 _\n"
      "  b p*2 _\n");
  ASSERT_EQ(song.orders.size(), 3u);
  for (int order : {0, 1}) {
    const Cell& c = cellAt(song, order, 8, 0);
    EXPECT_EQ(c.note, noteByte(5, 2));
    EXPECT_EQ(c.instrument, 1);  // hit, for every note of the phrase
    EXPECT_EQ(c.volume, 20);
    EXPECT_EQ(cellAt(song, order, 10, 0).note, noteCut);  // the gate, delayed with its note
  }
  EXPECT_TRUE(cellAt(song, 0, 0, 0).empty());
  EXPECT_TRUE(cellAt(song, 2, 8, 0).empty());
  // Channel b plays the same phrase without changes, which shows that an item's changes stay with
  // that item and do not reach the phrase itself.
  EXPECT_EQ(cellAt(song, 0, 0, 1).note, noteByte(4, 0));
  EXPECT_EQ(cellAt(song, 0, 2, 1).note, noteCut);
  EXPECT_EQ(song.orders[0], song.orders[1]) << "identical bars share one pattern";
  EXPECT_NE(song.orders[0], song.orders[2]);
  EXPECT_EQ(song.orderSections, (std::vector<std::string>{"s", "s", "s"}));
}

// The global volume is written as a V command in a row 0 cell whose command is still free. Channel
// 1 holds H12 there, so the V must go to channel 0, beside the note.
TEST(ArrangerTest, ASectionsGlobalVolumeTakesTheLastFreeCommand) {
  const std::string vibrato = "phrase q tone\n  c4/H12 . . .  . . . .  . . . .  . . . .\n";
  const Song song = arranged(vibrato +
                             "phrase p tone\n  c4 . . .  . . . .  . . . .  . . . .\n"
                             "section s at 0 bars 2 global=40\n  a p*2\n  b q _\n");
  const int v = 'V' - 'A' + 1;
  EXPECT_EQ(cellAt(song, 0, 0, 0).command, v) << "channel 1's command is taken";
  EXPECT_EQ(cellAt(song, 0, 0, 0).info, 40);
  EXPECT_EQ(cellAt(song, 0, 0, 0).note, noteByte(4, 0)) << "the note stays";
  EXPECT_EQ(cellAt(song, 0, 0, 1).command, 'H' - 'A' + 1);
  // Both bars play p on channel 0, yet the second must have no V: the volume is set once, where
  // the section starts.
  EXPECT_EQ(cellAt(song, 1, 0, 0).command, 0) << "only the section's first row";

  try {
    arranged(vibrato + "section s at 0 bars 1 global=20\n  a q\n  b q\n");
    ADD_FAILURE() << "a global volume with no free command was accepted";
  } catch (const ScoreError& error) {
    EXPECT_EQ(error.line(), 10);
    EXPECT_NE(std::string(error.what()).find("no channel is free"), std::string::npos);
  }
}

TEST(ArrangerTest, FastSamplesAreStoredAnOctaveDown) {
  // A bass at 22050 Hz with 256 samples a cycle plays c4 at 66976 Hz, beyond
  // 16 bits: its speed is halved and its notes go up an octave.
  const Song song = arrange(parseScore(
      "channel 0 a\ninstrument b bass\nphrase p b\n  d2 . . .  . . . .  . . . .  . . . .\n"
      "section s at 0 bars 1\n  a p\n"));
  // Half of 66976 is 33488, which fits 16 bits. The d2 of the score is then stored as d3, so the
  // halved speed and the raised note cancel out and the pitch stays the same.
  const Tuning tuning = tuningOf(song.samples[0]);
  EXPECT_EQ(tuning.octaveShift, 1);
  EXPECT_EQ(tuning.c2Speed, 33488u);
  EXPECT_EQ(cellAt(song, 0, 0, 0).note, noteByte(3, 2));
  EXPECT_TRUE(song.samples[0].looped);
  // A loop with part of a cycle left over would join two different phases of the wave at every
  // pass.
  EXPECT_EQ((song.samples[0].loopEnd - song.samples[0].loopStart) % 256, 0u)
      << "the loop holds whole cycles";
}

// The fields of a written module that the show's loader reads.
struct ModuleView {
  // The view keeps a reference, so the byte vector must outlive it. Reads go through at(), so a
  // wrong offset throws and fails the test instead of reading past the end.
  explicit ModuleView(const std::vector<std::uint8_t>& b) : bytes(b) {}
  int u8(std::size_t at) const { return bytes.at(at); }
  // Words are little-endian: the bytes 34 12 (hex) read as 0x1234.
  int u16(std::size_t at) const { return bytes.at(at) | bytes.at(at + 1) << 8; }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  }
  int orders() const { return u16(0x20); }
  int instruments() const { return u16(0x22); }
  int patterns() const { return u16(0x24); }
  // The order list starts at 0x60 with one byte per order, and the instrument pointers of two
  // bytes each follow it. A pointer counts units of 16 bytes. With 4 orders the first one stands
  // at 0x64.
  std::size_t instrumentAt(int i) const {
    return 16u * static_cast<std::size_t>(u16(0x60 + static_cast<std::size_t>(orders()) + 2 * i));
  }
  // The pattern pointers come after those of the instruments: with 4 orders and 2 instruments they
  // begin at 0x60 + 4 + 4 = 0x68.
  std::size_t patternAt(int p) const {
    return 16u * static_cast<std::size_t>(
                     u16(0x60 + static_cast<std::size_t>(orders() + 2 * instruments() + 2 * p)));
  }
  const std::vector<std::uint8_t>& bytes;
};

TEST(S3mWriterTest, WritesWhatTheLoaderReads) {
  // The first and third bars are alike, so three orders need just two patterns.
  const Song song = arranged(
      "phrase p tone\n  c4:30/D04 . . .  . . . .  . . . .  . . . .\n"
      "phrase q hit\n  x . . .  . . . .  . . . .  . . . .\n"
      "section s at 0 bars 3\n  a p q p\n  b q*3\n");
  const std::vector<std::uint8_t> bytes = writeS3m(song);
  const ModuleView m(bytes);
  EXPECT_EQ(std::string(bytes.begin() + 0x2C, bytes.begin() + 0x30), "SCRM");
  EXPECT_EQ(m.orders(), 4) << "kept even, padded with 255";
  EXPECT_EQ(m.u8(0x60 + 3), 255);
  EXPECT_EQ(m.instruments(), 2);
  EXPECT_EQ(m.patterns(), 2);
  EXPECT_EQ(m.u16(0x2A), 2) << "unsigned samples";
  EXPECT_EQ(m.u8(0x31), 3);
  EXPECT_EQ(m.u8(0x32), 125);
  EXPECT_EQ(m.u8(0x33) & 0x80, 0x80) << "stereo";
  EXPECT_EQ(m.u8(0x35), 0xFC) << "a pan table follows";
  EXPECT_EQ(m.u8(0x40), 0);
  EXPECT_EQ(m.u8(0x41), 1);
  EXPECT_EQ(m.u8(0x42), 255) << "unused channels off";
  // The pan table follows the 4 order bytes, 2 instrument pointers and 2 pattern pointers, which
  // puts it at 0x6C.
  const std::size_t pans = 0x60 + 4 + 2 * 2 + 2 * 2;
  // Bit 0x20 marks the entry as valid; the low four bits hold the pan from the score's channel
  // line.
  EXPECT_EQ(m.u8(pans), 0x20 | 3);
  EXPECT_EQ(m.u8(pans + 1), 0x20 | 12);

  for (int i = 0; i < m.instruments(); ++i) {
    const std::size_t at = m.instrumentAt(i);
    const Sample& s = song.samples[static_cast<std::size_t>(i)];
    EXPECT_EQ(m.u8(at), 1);
    EXPECT_EQ(m.u32(at + 0x10), s.data.size());
    EXPECT_EQ(m.u32(at + 0x20), tuningOf(s).c2Speed);
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(at) + 0x4C,
                          bytes.begin() + static_cast<long>(at) + 0x50),
              "SCRS");
    const std::size_t data = 16u * static_cast<std::size_t>(m.u16(at + 0x0E));
    // Flipping the top bit turns signed samples into unsigned ones: 0 becomes 0x80 and -128
    // becomes 0. The ASSERT stops at the first difference, so a wrong pointer does not print 64
    // failures.
    for (std::size_t k = 0; k < 64 && k < s.data.size(); ++k)
      ASSERT_EQ(m.u8(data + k), static_cast<std::uint8_t>(s.data[k]) ^ 0x80) << "sample " << i;
  }

  // The first pattern: its length counts the length word; its rows decode
  // back to the cells.
  const std::size_t at = m.patternAt(0);
  EXPECT_EQ(at % 16, 0u);
  const std::vector<std::uint8_t> packed = packPattern(song.patterns[0]);
  EXPECT_EQ(static_cast<std::size_t>(m.u16(at)), packed.size() + 2);
  std::size_t p = at + 2;
  int rows = 0, notes = 0;
  // A row advances only on a zero byte, since empty cells are not stored. Should the data end
  // early, u8 throws rather than letting the loop run on.
  while (rows < 64) {
    // The low five bits name the channel, and the top three say what follows, in this order: 0x20
    // note and instrument, 0x40 volume, 0x80 command and info.
    const int what = m.u8(p++);
    if (what == 0) {
      ++rows;
      continue;
    }
    const Cell& cell = song.patterns[0].at(rows, what & 31);
    if (what & 0x20) {
      EXPECT_EQ(m.u8(p), cell.note);
      EXPECT_EQ(m.u8(p + 1), cell.instrument);
      p += 2;
      ++notes;
    }
    if (what & 0x40) {
      EXPECT_EQ(m.u8(p), cell.volume);
      ++p;
    }
    if (what & 0x80) {
      EXPECT_EQ(m.u8(p), cell.command);
      EXPECT_EQ(m.u8(p + 1), cell.info);
      p += 2;
    }
  }
  // The cursor must stop exactly at the end of the packed data: nothing may follow the end of the
  // last row.
  EXPECT_EQ(p, at + 2 + packed.size());
  // Each bar of this song starts one note on both channels, so a note lost in packing shows up
  // here even though the loop above compares just the fields it finds.
  EXPECT_EQ(notes, 2);
}

TEST(S3mWriterTest, RefusesWhatTheLoaderWouldNotRead) {
  // One empty bar gives a valid song, whose pans and patterns are then replaced together so that
  // their channel counts agree.
  Song song = arranged("section s at 0 bars 1\n");
  // Sixteen channels of full cells pack to 64 * (16 * 6 + 1) + 2 bytes, well
  // within the loader's 12352: no pattern of ours is ever dropped.
  song.pans.assign(16, 8);
  song.patterns.assign(1, Pattern(16));
  for (int row = 0; row < 64; ++row)
    for (int ch = 0; ch < 16; ++ch)
      song.patterns[0].at(row, ch) = Cell{noteByte(4, 0), 1, 64, 4, 0x11};
  // A full cell takes six bytes: the flag byte, note, instrument, volume, command and info. With
  // the zero that ends it, a row takes 16 * 6 + 1 = 97.
  EXPECT_EQ(packPattern(song.patterns[0]).size(), 64u * 97);
  EXPECT_NO_THROW(writeS3m(song));

  // Each limit is broken on a fresh copy of the song just accepted, so a throw comes from that
  // change alone.
  Song many = song;
  // 254 order bytes and 420 pointers of two bytes make 1094 bytes, over 1084 even before the
  // header is counted.
  many.orders.assign(254, 0);
  many.patterns.assign(420, song.patterns[0]);
  EXPECT_THROW(writeS3m(many), std::runtime_error) << "tables beyond the 1084-byte read";
  Song wide = song;
  // One channel more than the 16 that were accepted above.
  wide.pans.assign(17, 8);
  wide.patterns.assign(1, Pattern(17));
  EXPECT_THROW(writeS3m(wide), std::runtime_error);
}

// Levels the show's scenes read, from the replay's rules.
TEST(LevelModelTest, NotesSlidesAndCutsMoveTheLevel) {
  const Song song = arranged(
      "phrase p tone\n"
      "  c4:40 . . .  . . . .  . . . .  . . . .  | . . . .  . . . .  c4:20/D20 ~ ~ ~  = . . . |\n"
      "section s at 0 bars 2\n  a p\n");
  const std::vector<LevelFrame> frames = modelLevels(song);
  // Tempo 125: 50 ticks a second, a row every 3 ticks.
  const auto frameAt = [&](double seconds) {
    // The cast rounds down, so this is the last frame at or before the given time. Two bars last
    // 128 * 0.06 = 7.68 s and the latest time asked for is 6.8 s, which keeps the index in range.
    return frames[static_cast<std::size_t>(seconds * displayHz)];
  };
  EXPECT_EQ(frameAt(0.03).level[0], 0) << "the first row comes three ticks after the start";
  // Row 0 starts at 0.06 s, so this looks 0.015 s into the note, before the decay has taken its
  // first step.
  EXPECT_EQ(frameAt(0.075).level[0], 40);
  EXPECT_NEAR(frameAt(0.075 + 0.128).level[0], 30, 1) << "one step every 16 interrupts";
  // At one step per 0.0128 s a level of 40 needs 0.512 s to reach 0, so the note struck at 0.06 s
  // is gone by now.
  EXPECT_EQ(frameAt(0.8).level[0], 0);
  const auto rowStart = [](int row) { return 3.0 / 50 + row * 3.0 / 50; };
  // The note at row 96 starts at 20; the slide adds 2 on each of the two
  // effect ticks of a row, so by row 99 it reads 32.
  EXPECT_NEAR(frameAt(rowStart(99) + 0.01).level[0], 32, 3) << "the volume slide drives the level";
  // The cut is the fifth step after row 96, counting that row's own, so it falls at row 112.
  EXPECT_EQ(frameAt(rowStart(112) + 0.02).level[0], 0) << "a cut drops it at once";
  EXPECT_EQ(frames.back().order, 1) << "frames stop where the song wraps";
}

// ---- the show's own song ----

const Song& showSong() {
  // The song is arranged on the first call and shared by the tests after that. If parsing throws,
  // the static stays unset and the next caller tries again.
  static const Song song = [] {
    const char* root = std::getenv("SHOW_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/assets/song/vorlek2.score");
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return arrange(parseScore(text));
  }();
  return song;
}

TEST(ShowSongTest, FitsTheTimelineAndTheCard) {
  const Song& song = showSong();
  EXPECT_GE(song.channels(), 11);
  EXPECT_LE(song.channels(), 14) << "beyond 14 voices the card leaves 44100 Hz";
  EXPECT_GE(song.orders.size(), 150u);
  // An index one past the last order gives the time at which the song ends, and so its whole
  // length.
  const double minutes = secondsAtOrder(song, static_cast<int>(song.orders.size())) / 60;
  EXPECT_GE(minutes, 5.0);
  EXPECT_LE(minutes, 7.0);
  std::size_t samples = 0;
  for (const Sample& s : song.samples) samples += s.data.size();
  EXPECT_LT(samples, std::size_t{1} << 20) << "the card's memory";
  const std::vector<std::uint8_t> module = writeS3m(song);  // throws if a limit is broken
  EXPECT_LT(module.size(), 512u * 1024);

  // Sections change exactly where the scenes do.
  const std::vector<int> sceneStarts{0,  4,  8,  12, 16, 20,  24,  28,  36,  40,  44,  52,  64,
                                     72, 76, 84, 88, 96, 100, 104, 120, 124, 128, 136, 145, 149};
  std::vector<int> starts;
  // A section starts at order 0 and wherever the name differs from that of the order before. Two
  // neighbouring sections with the same name would count as one.
  for (std::size_t o = 0; o < song.orderSections.size(); ++o)
    if (o == 0 || song.orderSections[o] != song.orderSections[o - 1])
      starts.push_back(static_cast<int>(o));
  EXPECT_EQ(starts, sceneStarts);
}

// What each scene reacts to, over its orders: the modelled levels must cross
// the scene's threshold often, and never keep it waiting long.
TEST(ShowSongTest, EveryReactingSceneIsCrossedOften) {
  const std::vector<LevelFrame> frames = modelLevels(showSong());
  ASSERT_GT(frames.back().order, 148) << "the show ends after order 148 is passed";
  struct Reaction {
    const char* scene;
    std::vector<int> channels;
    // The levels of `channels` are added up and must be strictly greater than this: with 47, a sum
    // of 47 does not count and 48 does.
    int above;
    int first, last;
    // In seconds; a row of the table may tighten it, as the last two do.
    double longestWait = 2.4;
  };
  const std::vector<Reaction> reactions{
      {"ripple square", {7}, 1, 4, 7},
      {"blobs move", {0, 1, 2}, 127, 8, 11},
      {"strip square bright", {7}, 40, 12, 15},
      {"bars jump", {7}, 1, 16, 19},
      {"wire jumps", {1}, 47, 20, 23},
      {"calm tiles turn", {1}, 15, 24, 27},
      {"calm tiles turn", {2}, 15, 24, 27},
      {"stripes flow", {6}, 15, 36, 39},
      {"rows slide fast", {6, 7}, 31, 40, 43},
      {"diamonds white", {6, 7}, 31, 44, 51},
      {"cone band moves", {3}, 22, 52, 63},
      {"triangles turn", {3}, 31, 64, 71},
      {"lively tiles turn", {1}, 7, 72, 75},
      {"rectangles jump apart", {7}, 32, 76, 83},
      {"disc sliced", {1}, 15, 88, 95},
      {"square jumps left", {5, 7}, 15, 96, 99},
      {"disc wobbles", {5, 2, 1}, 15, 104, 119},
      {"streaks flow fastest", {5, 2, 1}, 13, 120, 123},
      {"edge bars grow", {0}, 15, 124, 127},
      {"meter 2 lit", {2}, 15, 128, 135},
      {"picture flashes", {1}, 54, 136, 144},
      // Two stretches on a steady beat: crossed on every beat.
      {"triangles step", {1}, 63, 64, 71, 1.5},
      {"square jumps left", {5, 7}, 15, 96, 99, 1.5},
  };
  for (const Reaction& r : reactions) {
    int crossings = 0, count = 0, wait = 0, longestWait = 0;
    bool met = false;
    for (const LevelFrame& f : frames) {
      if (f.order < r.first || f.order > r.last) continue;
      int sum = 0;
      for (int c : r.channels) sum += f.level[static_cast<std::size_t>(c)];
      ++count;
      ++wait;
      // Only the rise counts. With a threshold of 47, the sums 10, 50, 60, 10, 50 make two
      // crossings, at the second and fifth frames, with waits of 2 and 3 frames.
      if (sum > r.above && !met) {
        ++crossings;
        longestWait = std::max(longestWait, wait);
        wait = 0;
      }
      met = sum > r.above;
    }
    ASSERT_GT(count, 0) << r.scene;
    const double seconds = count / displayHz;
    EXPECT_GE(crossings / seconds, 0.5) << r.scene;
    // `wait` still holds the frames since the last crossing, so a quiet end of the stretch counts
    // as well; with no crossing at all it equals the whole stretch.
    EXPECT_LE(std::max(longestWait, wait) / displayHz, r.longestWait) << r.scene;
  }
}

// Where loud levels would strobe the screen, the song keeps them in bounds.
TEST(ShowSongTest, LevelsStayWhereTheScreenDoesNotStrobe) {
  const std::vector<LevelFrame> frames = modelLevels(showSong());
  using Check = std::function<bool(const std::array<int, modelChannels>&)>;
  struct Bound {
    const char* scene;
    int first, last;
    Check test;
    // A share rather than a number of frames, so that it does not depend on how long the orders
    // last.
    double most;  // the share of frames that may pass the test
  };
  const auto sum = [](const auto& l, std::initializer_list<int> channels) {
    int s = 0;
    for (int c : channels) s += l[static_cast<std::size_t>(c)];
    return s;
  };
  const std::vector<Bound> bounds{
      // The disc flips by half a turn a frame near a sum of 64.
      {"disc never flips", 104, 119,
       [&](const auto& l) {
         return sum(l, {5, 2, 1}) > 48;
       },
       0.01},
      // Below a sum of 32 the interludes' diamond routine shows its frames
      // alternately at full and at scaled brightness.
      {"first interlude's diamonds steady", 100, 103,
       [&](const auto& l) {
         return sum(l, {6, 7}) < 32;
       },
       0.05},
      {"last interlude's diamonds steady", 145, 148,
       [&](const auto& l) {
         return sum(l, {6, 7}) < 32;
       },
       0.05},
      // A column holds a hanging bar and a mirrored standing one: the screen
      // turns white when both pairs meet.
      {"meters not all full", 128, 135,
       [](const auto& l) {
         // A bar grows with the square of the level: 40 gives 1600 / 16 + 1 = 101, so two channels
         // at 40 meet (202), while two at 39 reach just 192. From 57 up the cap gives 200, enough
         // for one channel alone.
         const auto h = [&](int c) { return std::min(l[c] * l[c] / 16, 199) + 1; };
         return h(0) + h(3) >= 200 || h(1) + h(2) >= 200;
       },
       0.02},
      // Each accent flashes once; more than three a second would strobe.
      {"flashes on accents only", 136, 144, [](const auto& l) { return l[1] > 54; }, 0.12},
  };
  for (const Bound& bound : bounds) {
    int hits = 0, count = 0;
    for (const LevelFrame& f : frames) {
      if (f.order < bound.first || f.order > bound.last) continue;
      ++count;
      hits += bound.test(f.level);
    }
    // Without frames the share would be 0 / 0, so a stretch the song never reaches must stop the
    // test here.
    ASSERT_GT(count, 0) << bound.scene;
    EXPECT_LE(static_cast<double>(hits) / count, bound.most) << bound.scene;
  }
}

TEST(ShowSongTest, EndsOnAFadeAndStartsAgainAudibly) {
  const Song& song = showSong();
  const int v = 'V' - 'A' + 1;
  // Returns -1 when no channel sets the global volume on this row, because 0 is a real setting:
  // silence.
  const auto globalSetAt = [&](int order, int row) {
    const Pattern& p = song.patterns[static_cast<std::size_t>(song.orders[order])];
    for (int ch = 0; ch < song.channels(); ++ch)
      if (p.at(row, ch).command == v) return static_cast<int>(p.at(row, ch).info);
    return -1;
  };
  // Order 148, the last the show plays: the chord sounds, then fades to 0.
  int global = song.globalVolume, loudest = 0, silentFrom = -1;
  // A global volume holds until the next one is set, so the walk starts at order 0 to know what is
  // in force when order 148 begins. Earlier orders only update `global`.
  for (int order = 0; order <= 148; ++order) {
    for (int row = 0; row < rowsPerPattern; ++row) {
      if (const int set = globalSetAt(order, row); set >= 0) global = set;
      if (order < 148) continue;
      if (row < 12) loudest = std::max(loudest, global);
      if (global == 0 && silentFrom < 0) silentFrom = row;
    }
  }
  EXPECT_GE(loudest, 48) << "the last chord sounds before it fades";
  ASSERT_GE(silentFrom, 0) << "the song fades to silence within order 148";
  const double start = secondsAtOrder(song, 148), end = secondsAtOrder(song, 149);
  // The rows of the order are taken as equally long. If it lasted 3.84 s and fell silent at row 48
  // of 64, 0.96 s of silence would remain.
  EXPECT_GE(end - (start + (end - start) * silentFrom / rowsPerPattern), 0.5)
      << "silent for the last half second before the show ends";
  // Order 148 leaves the global volume at 0, so the very first row must set it anew; the -1 for no
  // setting fails this too.
  EXPECT_GT(globalSetAt(0, 0), 0) << "a song played again from order 0 is not left silent";
}

TEST(ShowSongTest, TheSameScoreGivesTheSameBytes) {
  const std::string body =
      "instrument s snare\nphrase a s\n  x . . .  x:20 . . .  . . . .  . . . .\n"
      "phrase b tone\n  d3 . . .  . . . .  . . . .  . . . .\nsection s at 0 bars 1\n  a a\n  b b\n";
  // Everything from parsing to writing runs twice. State carried from one run into the next, for
  // example by a noise generator, would make the bytes differ.
  EXPECT_EQ(writeS3m(arranged(body)), writeS3m(arranged(body)));
}

}  // namespace
