// Row processing: what a cell's note, instrument and volume do on the row
// tick, and how the song position moves.
#include <gtest/gtest.h>

#include "player/song.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

using RowsTest = ReplayTest;

constexpr int noNoteByte = 255;
constexpr int noteCutByte = 254;

// Two instruments: a long quiet one and a short louder one.
std::vector<S3mInstrument> twoInstruments() {
  return {sawSample(4000, 8363, 50), sawSample(3000, 8363, 20)};
}

// One row a tick: row r is read on tick r + 1.
S3mSong oneRowATick(const std::vector<S3mRow>& rows) {
  S3mSong song = songOf({rows}, twoInstruments());
  song.speed = 1;
  return song;
}

// Row by row on one channel, each row on a tick of its own; -1: not looked at.
TEST_F(RowsTest, WhatANoteAnInstrumentAndAVolumeDoOnTheRowTick) {
  struct Row {
    const char* what;
    S3mRow cells;
    int restart, volume, baseVolume, keyOff, instrument, previousInstrument, semitone;
  };
  // A note without an instrument restarts at the base volume, not at the
  // sample's 50; an instrument without a note takes its data and volume; a
  // note cut is silent from its tick on, until an instrument ends it.
  const Row rows[] = {
      {"note, instrument, volume", {{0, 0x40, 1, 30}}, 2, 30, -1, -1, 0, -1, -1},
      {"only a volume", {{0, -1, 0, 12}}, 0, 12, 12, -1, -1, -1, -1},
      {"a note alone", {{0, 0x42, 0}}, 2, 12, -1, -1, -1, -1, 2},
      {"an instrument alone", {{0, noNoteByte, 2}}, 0, 20, -1, -1, 1, 0, -1},
      {"note cut", {{0, noteCutByte, 0}}, -1, 0, -1, 1, -1, -1, -1},
      {"after the cut", {}, -1, 0, -1, -1, -1, -1, -1},
      {"an instrument ends the cut", {{0, noNoteByte, 1}}, -1, 50, -1, 0, -1, -1, -1},
      {"semitone 12 of octave 4", {{0, 0x4C, 0}}, -1, -1, -1, -1, -1, -1, 12},
  };
  std::vector<S3mRow> cells;
  for (const Row& r : rows) cells.push_back(r.cells);
  load(oneRowATick(cells));
  start();
  const ChannelState& c = channel(0);
  const auto expect = [](int expected, int actual, const char* field) {
    if (expected >= 0) {
      EXPECT_EQ(actual, expected) << field;
    }
  };
  std::uint32_t firstStart = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    tick();
    expect(r.restart, c.restartRequest, "restartRequest");
    expect(r.volume, c.volume, "volume");
    expect(r.baseVolume, c.baseVolume, "baseVolume");
    expect(r.keyOff, c.keyOff, "keyOff");
    expect(r.instrument, c.instrument, "instrument");
    expect(r.previousInstrument, c.previousInstrument, "previousInstrument");
    expect(r.semitone, c.noteSemitone, "noteSemitone");
    if (&r == &rows[0]) {
      EXPECT_EQ(c.defaultVolume, 50);
      firstStart = c.startAddress;
    }
    if (&r == &rows[3]) {
      EXPECT_NE(c.startAddress, firstStart);
      EXPECT_EQ(c.endAddress, c.startAddress + 3000);
    }
    interrupts(5);
  }
  EXPECT_EQ(c.noteOctave, 4);
  EXPECT_EQ(c.pitchSemitone, 0);
  EXPECT_EQ(c.pitchOctave, 5);
  EXPECT_EQ(c.period, 856u);
}

TEST_F(RowsTest, ToneProtamentoAndNoteDelayCellsDoNotStartTheirNoteOnTheRowTick) {
  load(oneRowATick({
      {{0, 0x40, 1, 40}},
      {{0, 0x44, 0, -1, 'G', 0x10}},  // the note becomes the slide's target
      {{0, 0x47, 1, 10, 'S', 0xD3}},  // delayed: neither note nor volume now
  }));
  start();
  const ChannelState& c = channel(0);
  ticksAndUpdate(1);
  tick();
  EXPECT_EQ(c.restartRequest, 0);
  EXPECT_EQ(c.period, 1712u);
  EXPECT_EQ(c.portaTarget, 1359u);
  EXPECT_EQ(c.portaActive, 1);
  interrupts(5);
  tick();
  EXPECT_EQ(c.restartRequest, 0);
  EXPECT_EQ(c.noteSemitone, 0);
  EXPECT_EQ(c.volume, 40);
  EXPECT_EQ(c.cellNote, 0x47);
}

TEST_F(RowsTest, AnInstrumentPastTheLastSilencesTheChannelAndKeepsThePreviousOne) {
  S3mSong song = oneRowATick({{{0, 0x40, 1}}, {{0, 0x40, 9}}});
  load(song);
  start();
  ticksAndUpdate(1);
  tick();
  const ChannelState& c = channel(0);
  EXPECT_EQ(c.instrument, 0);
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.startAddress, 0u);
  EXPECT_EQ(c.periodScale, 4096u);
}

// Order entry 1 names a pattern the file does not have: 64 empty rows.
TEST_F(RowsTest, AMissingPatternPlaysSixtyFourEmptyRows) {
  S3mSong song = songOf({{{{0, 0x40, 1}}}});
  song.orders = {0, 7, 0};
  song.speed = 1;
  load(song);
  start();
  ticks(64);
  std::vector<int> rows;
  for (int i = 0; i < 65; ++i) {
    tick();
    if (currentOrder() == 1) rows.push_back(currentRow());
  }
  ASSERT_EQ(rows.size(), 64u);
  EXPECT_EQ(rows.front(), 0);
  EXPECT_EQ(rows.back(), 63);
  EXPECT_EQ(currentOrder(), 2);
}

}  // namespace
}  // namespace test
