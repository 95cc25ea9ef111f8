// Effect commands: parameter memory, volume and pitch commands tick by tick,
// and the commands that move the song position.
#include <gtest/gtest.h>

#include "player/replay/effects.h"
#include "player/replay/voice_output.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

// Plays whole songs at speed 6, where a row is one tick that reads it and five effect ticks. After
// toRow a test usually steps through those five by hand.
class EffectsTest : public ReplayTest {
 protected:
  // At speed 6 row r is read on tick 6 (r + 1): runs from the start up to
  // that tick and its card update.
  void toRow(int row) {
    while (ticksDone_ < 6 * (row + 1)) {
      ticksAndUpdate(1);
      ++ticksDone_;
    }
  }
  // Counts only the ticks run by toRow. Ticks a test runs itself are not included, so a later
  // toRow would go too far.
  int ticksDone_ = 0;
};

// Each of the sixteen volume changes, on a volume where every kind lands on
// a value of its own, and at the limits it is kept within.
TEST(EffectHandlers, RetriggerVolumeChangesByKind) {
  struct Case {
    int volume;
    std::uint8_t kind;
    int result;
  };
  const Case cases[] = {
      {30, 0, 30},
      {30, 1, 29},
      {30, 2, 28},
      {30, 3, 26},
      {30, 4, 22},
      {30, 5, 14},
      {30, 6, 20},
      {30, 7, 15},
      {30, 8, 30},
      {30, 9, 31},
      {30, 10, 32},
      {30, 11, 34},
      {30, 12, 38},
      {30, 13, 46},
      {30, 14, 45},
      {30, 15, 60},
      // Rounding down, and the limits 0 and 64.
      {31, 6, 20},
      {31, 7, 15},
      {31, 14, 46},
      {10, 5, 0},
      {0, 1, 0},
      {60, 13, 64},
      {63, 14, 64},
      {40, 15, 64},
      {64, 9, 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retriggerVolume(c.volume, c.kind), c.result)
        << "volume " << c.volume << ", kind " << int{c.kind};
  }
}

// One channel through each step in turn: a zero nibble keeps its half.
TEST(EffectHandlers, VibratoAndTremoloKeepWhatAZeroNibbleDoesNotSet) {
  struct Step {
    std::uint8_t command, parameter;
    int depth, speed;  // the vibrato's after 0x04, the tremolo's after 0x07
  };
  const Step steps[] = {
      {0x04, 0x48, 8, 16}, {0x04, 0x40, 8, 16}, {0x04, 0x03, 3, 16},
      {0x04, 0x00, 3, 16}, {0x07, 0x00, 0, 0},  {0x07, 0x35, 5, 12},
  };
  ChannelState c{};
  for (const Step& s : steps) {
    rowCommand[s.command](c, s.parameter);
    const bool vibrato = s.command == 0x04;
    EXPECT_EQ(vibrato ? c.vibratoDepth : c.tremoloDepth, s.depth)
        << std::hex << int{s.command} << " " << int{s.parameter};
    EXPECT_EQ(vibrato ? c.vibratoSpeed : c.tremoloSpeed, s.speed)
        << std::hex << int{s.command} << " " << int{s.parameter};
  }
}

class SongWideHandlers : public ::testing::Test {
 protected:
  SongWideHandlers() {
    resetPlayerState();
    replayState.interruptRate = 1250;
    replayState.tempo = 125;
    song.orderCount = 8;
  }
  ~SongWideHandlers() override { resetPlayerState(); }
  ChannelState c{};
};

TEST_F(SongWideHandlers, TempoAndSpeed) {
  // 0x20 is not taken as a tempo; 0x21, which is 33, is the lowest value shown to work, and it
  // also sets the tick increment.
  rowCommand[0x0E](c, 0x20);
  EXPECT_EQ(replayState.tempo, 125);
  rowCommand[0x0E](c, 0x21);
  EXPECT_EQ(replayState.tempo, 33);
  EXPECT_EQ(replayState.patternTempo, 33);
  EXPECT_EQ(replayState.tickIncrement, tickIncrementFor(33, 1250));
  rowCommand[0x0F](c, 4);
  EXPECT_EQ(replayState.speed, 4);
  EXPECT_EQ(replayState.tickCountdown, 4);
  // Speed 0 is ignored while speedZeroStops is off. With it on, the speed becomes 0 and a loop
  // count of 255 marks the song as stopped.
  replayState.speedZeroStops = 0;
  rowCommand[0x0F](c, 0);
  EXPECT_EQ(replayState.speed, 4);
  replayState.speedZeroStops = 1;
  rowCommand[0x0F](c, 0);
  EXPECT_EQ(replayState.speed, 0);
  EXPECT_EQ(replayState.loopCount, 255);
  // A global volume above 64 is held at 64.
  rowCommand[0x23](c, 200);
  EXPECT_EQ(replayState.globalVolume, 64);
}

TEST_F(SongWideHandlers, JumpsCountALoopOnlyBackwards) {
  // nextOrder is already one past the entry being played, so the handler has to compare the target
  // with nextOrder - 1. From entry 5 a jump to 2 goes back and counts a loop; from entry 1 the
  // same jump goes forward and does not.
  replayState.nextOrder = 6;  // playing order 5
  rowCommand[0x0B](c, 2);
  EXPECT_EQ(replayState.loopCount, 1);
  EXPECT_EQ(replayState.nextOrder, 2);
  EXPECT_EQ(replayState.nextRow, 63);
  replayState.nextOrder = 2;  // playing order 1
  rowCommand[0x0B](c, 2);
  EXPECT_EQ(replayState.loopCount, 1);
  rowCommand[0x0B](c, 200);  // past the end: min(200, orderCount)
  EXPECT_EQ(replayState.nextOrder, 8);
  // A break in the last order entry wraps to entry 0.
  replayState.nextOrder = 8;
  // The handler gets a plain row number: 0x40 is 64, one past the last row, and is held at 63.
  // Wrapping to entry 0 counts as a loop, which brings the count to 2.
  rowCommand[0x0D](c, 0x40);
  EXPECT_EQ(replayState.jumpTarget, 0);
  EXPECT_EQ(replayState.breakRow, 63);
  EXPECT_EQ(replayState.loopCount, 2);
}

TEST_F(SongWideHandlers, VolumeColumnCommands) {
  struct Case {
    std::uint8_t volumeByte;
    bool effectTick;
    std::uint16_t volume;
    std::uint8_t pan;
  };
  // The high digit picks the command and the low one its amount. Fine changes act when the row is
  // read, slides on the effect ticks only, so 0x53 appears twice. Pan position 8 becomes 8 * 17 =
  // 136.
  const Case cases[] = {
      {0x85, false, 35, 100},  // fine up by 5
      {0x75, false, 25, 100},  // fine down by 5
      {0x53, false, 30, 100},  // slide down: not on the first tick
      {0x53, true, 27, 100},   // ... on the effect ticks
      {0x63, true, 33, 100},   // slide up
      {0xB8, false, 30, 136},  // pan position 8 of 16
      {0xC4, true, 30, 96},    // pan slides
      {0xD4, true, 30, 104},
  };
  replayState.panCommandsEnabled = 1;
  for (const Case& k : cases) {
    // Each case starts from a fresh channel, so no result carries over into the next.
    c = ChannelState{};
    c.volume = c.baseVolume = 30;
    c.pan = 100;
    c.volumeColumn = k.volumeByte;
    if (k.effectTick) {
      volumeColumnTick(c);
    } else {
      volumeColumnRow(c);
    }
    EXPECT_EQ(c.volume, k.volume) << std::hex << int{k.volumeByte};
    EXPECT_EQ(c.pan, k.pan) << std::hex << int{k.volumeByte};
  }
}

TEST_F(EffectsTest, PortamentoTakesTheParameterOfAVolumeSlide) {
  // F with a zero parameter takes the last one the channel had, here the 5 of the volume slide.
  // Each effect tick lowers the period by 4 * 5 = 20, from 1712 to 1612 after five.
  load(songOf({{{{0, 0x40, 1, -1, 'D', 0x05}}, {{0, -1, 0, -1, 'F', 0x00}}}}));
  start();
  toRow(1);
  const ChannelState& c = channel(0);
  EXPECT_EQ(c.parameter, 5);
  for (int t = 1; t <= 5; ++t) {
    tick();
    EXPECT_EQ(c.period, 1712u - 20u * static_cast<unsigned>(t));
  }
}

TEST_F(EffectsTest, SampleOffsetOnlyWithANoteAndOnlyInsideTheSample) {
  struct Case {
    std::size_t sampleBytes;
    bool note;
    std::uint16_t offset;
  };
  // The parameter counts units of 256 bytes, so 0x20 means 8192. That lies inside 20000 bytes but
  // not inside 5000, where the note starts from the beginning; without a note nothing is sent to
  // the card.
  for (const Case k : {Case{20000, true, 8192}, Case{5000, true, 0}, Case{20000, false, 0}}) {
    std::vector<S3mRow> rows = {{{0, 0x40, 1}}, {}};
    rows[1] = k.note ? S3mRow{{0, 0x40, 0, -1, 'O', 0x20}} : S3mRow{{0, -1, 0, -1, 'O', 0x20}};
    S3mSong song = songOf({rows}, {sawSample(k.sampleBytes)});
    song.speed = 1;
    load(song, "220,1,1,5,5", true);
    start();
    ticksAndUpdate(1);
    const std::uint32_t start = channel(0).startAddress;
    // Drops the first note's writes, so that only those of the second row are looked at.
    takePortLog();
    tick();
    EXPECT_EQ(channel(0).sampleOffset, k.offset);
    interrupts(5);
    std::vector<std::uint16_t> location;
    for (const VoiceWrite& w : voiceWrites(takePortLog())) {
      if (w.voice == 0 && (w.reg == 0x0A || w.reg == 0x0B)) location.push_back(w.value);
    }
    const std::uint32_t at = start + k.offset;
    if (k.note) {
      ASSERT_EQ(location.size(), 2u);
      // The location is split as the card wants it: an address of 8192 gives 64 for the high
      // register and 0 for the low one.
      EXPECT_EQ(location[0], (at >> 7) & 0x1FFF);
      EXPECT_EQ(location[1], (at & 0x7F) << 9);
    } else {
      EXPECT_TRUE(location.empty());
    }
    stopPlayback();
  }
}

TEST_F(EffectsTest, SpeedZeroStopsThePositionAndEffectsRunOn) {
  load(songOf({{{{0, 0x40, 1, 60, 'D', 0x01}, {1, -1, 0, -1, 'A', 0x00}}, {}}}));
  start();
  toRow(0);
  EXPECT_EQ(loopCount(), 255);
  EXPECT_EQ(currentSpeed(), 0);
  // The position stands still while the slide goes on by one each tick: 60 less 20 ticks is 40.
  ticks(20);
  EXPECT_EQ(currentRow(), 0);
  EXPECT_EQ(channel(0).volume, 40);
}

// Where the song is after the row that jumps (speed 1: one row a tick).
TEST_F(EffectsTest, JumpsAndBreaksTakeTheSongTo) {
  struct Case {
    const char* what;
    std::vector<std::vector<S3mRow>> patterns;
    int order, row;
  };
  const Case cases[] = {
      {"a break to row 63 of the next entry", {{{{0, -1, 0, -1, 'C', 0x64}}}, {}}, 1, 63},
      {"a jump and a break in one row: the jump's entry at the break's row",
       {{{{0, -1, 0, -1, 'B', 2}, {1, -1, 0, -1, 'C', 0x10}}}, {}, {}},
       2,
       10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    S3mSong song = songOf(k.patterns);
    song.speed = 1;
    load(song);
    start();
    tick();
    tick();
    EXPECT_EQ(currentOrder(), k.order);
    EXPECT_EQ(currentRow(), k.row);
    EXPECT_EQ(loopCount(), 0);
    stopPlayback();
  }
}

TEST_F(EffectsTest, RetriggerCountsAcrossTheRowBoundary) {
  // The low digit restarts the note every 3 ticks and the high digit 9 raises the volume by one at
  // each restart after the first. Over 18 ticks, which are three rows, the restarts keep their
  // spacing because the counter is not reset by a new row.
  const S3mRow retrigger = {{0, -1, 0, -1, 'Q', 0x93}};
  load(songOf({{{{0, 0x40, 1, 30, 'Q', 0x93}}, retrigger, retrigger, {}}}));
  start();
  ticks(5);
  std::vector<int> restarts, volumes;
  for (int t = 0; t < 18; ++t) {
    tick();
    if (channel(0).restartRequest == 2) {
      restarts.push_back(t);
      volumes.push_back(channel(0).volume);
    }
    // These interrupts let the card update take the request, so a 2 seen on a later tick is a new
    // restart.
    interrupts(5);
  }
  EXPECT_EQ(restarts, (std::vector<int>{0, 3, 6, 9, 12, 15}));
  EXPECT_EQ(volumes, (std::vector<int>{30, 31, 32, 33, 34, 35}));
}

TEST_F(EffectsTest, NoteDelayStartsTheNoteAndItsVolumeOnItsTick) {
  load(songOf({{{{0, 0x40, 1, 40, 'S', 0xC0},
                 {1, 0x40, 1, 40, 'S', 0xC3},
                 {2, 0x40, 1, 25},
                 {3, 0x40, 1, 25}},
                {{2, 0x47, 0, 12, 'S', 0xD3}, {3, 0x47, 1, -1, 'S', 0xD3}}}},
              {sawSample(4000, 8363, 50)}));
  start();
  toRow(0);
  ticks(5);
  tick();  // row 1: the delayed notes wait
  std::vector<int> started;
  for (int t = 1; t <= 5; ++t) {
    tick();
    if (channel(2).restartRequest == 2) started.push_back(t);
    if (t == 3) {
      EXPECT_EQ(channel(2).volume, 12);  // the volume column
      EXPECT_EQ(channel(3).volume, 50);  // the named instrument's default
      EXPECT_EQ(channel(2).noteSemitone, 7);
      EXPECT_EQ(channel(2).vibratoPosition, 128);
    } else {
      EXPECT_EQ(channel(2).volume, t < 3 ? 25 : 12);
    }
    interrupts(5);
  }
  EXPECT_EQ(started, std::vector<int>{3});
}

// The volume on the effect ticks 1 to 5 of a note's row, and on the tick of
// the (empty) row after it.
TEST_F(EffectsTest, VolumeTickByTick) {
  struct Case {
    const char* what;
    char command;
    std::uint8_t parameter;
    std::vector<int> volumes;
    int nextRowVolume, nextRowBaseVolume;  // -1: not looked at (both or neither)
  };
  const Case cases[] = {
      {"a note cut on tick 0 cuts nothing", 'S', 0xC0, {40, 40, 40, 40, 40}, -1, -1},
      {"a note cut on tick 3", 'S', 0xC3, {40, 40, 0, 0, 0}, -1, -1},
      {"tremor ending silent leaves both volumes at zero", 'I', 0x12, {40, 0, 0, 40, 0}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    load(songOf({{{{0, 0x40, 1, 40, k.command, k.parameter}}, {}}}));
    start();
    ticksDone_ = 0;
    toRow(0);
    std::vector<int> volumes;
    for (int t = 1; t <= 5; ++t) {
      tick();
      volumes.push_back(channel(0).volume);
    }
    EXPECT_EQ(volumes, k.volumes);
    tick();
    if (k.nextRowVolume >= 0) {
      EXPECT_EQ(channel(0).volume, k.nextRowVolume);
      EXPECT_EQ(channel(0).baseVolume, k.nextRowBaseVolume);
    }
    stopPlayback();
  }
}

TEST_F(EffectsTest, PatternLoopAndPatternDelayRepeatRows) {
  // SB0 marks row 0 as the loop start and SB2 goes back to it twice, so rows 0 and 1 play three
  // times. SE2 then adds two repeats of row 2 before the song moves on.
  S3mSong song = songOf({{{{0, -1, 0, -1, 'S', 0xB0}},
                          {{0, -1, 0, -1, 'S', 0xB2}},
                          {{0, -1, 0, -1, 'S', 0xE2}},
                          {}}});
  song.speed = 2;  // a pattern delay needs an effect tick
  load(song);
  start();
  std::vector<int> rows;
  for (int r = 0; r < 11; ++r) {
    ticks(2);
    rows.push_back(currentRow());
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 0, 1, 0, 1, 2, 2, 2, 3, 4}));
}

TEST_F(EffectsTest, ToneProtamentoStopsOnItsTarget) {
  // The note beside G is only a target and does not restart the voice. The speed is 4 * 0x40 = 256
  // per tick, so the third step would pass the target and is cut short there. G with 0 in the last
  // row keeps that speed.
  load(songOf({{{{0, 0x40, 1}}, {{0, 0x47, 0, -1, 'G', 0x40}}, {{0, -1, 0, -1, 'G', 0}}}}));
  start();
  toRow(1);
  const std::uint32_t target = periodOfNote(7, 4, 4096);
  std::uint32_t last = channel(0).period;
  for (int t = 0; t < 11; ++t) {
    tick();
    EXPECT_LE(channel(0).period, last);
    EXPECT_GE(channel(0).period, target);
    last = channel(0).period;
  }
  EXPECT_EQ(channel(0).period, target);
  EXPECT_EQ(channel(0).portaSpeed, 256);
}

TEST_F(EffectsTest, ArpeggioSendsItsThreeFrequenciesInTurn) {
  load(songOf({{{{0, 0x40, 1, -1, 'J', 0x47}}}}), "220,1,1,5,5", true);
  start();
  toRow(0);
  // Leaves out the frequency written when the row itself was read.
  takePortLog();
  ticksAndUpdate(5);
  // The plain note has period 1712, and 332528 / 1712 rounds down to 194.
  const std::uint16_t base = 194;
  const std::uint16_t third = frequencyOfPeriod(periodOfNote(4, 4, 4096));
  const std::uint16_t fifth = frequencyOfPeriod(periodOfNote(7, 4, 4096));
  std::vector<std::uint16_t> sent;
  for (const VoiceWrite& w : voiceWrites(takePortLog())) {
    if (w.voice == 0 && w.reg == 0x01) sent.push_back(w.value);
  }
  // On the effect ticks the low digit's 7 semitones come first, then the high digit's 4, then the
  // plain note.
  EXPECT_EQ(sent, (std::vector<std::uint16_t>{fifth, third, base, fifth, third}));
}

// A note on the finetune's own row has its period already, and every note
// start takes the sample's scale again; a slide target is computed later.
TEST_F(EffectsTest, FinetuneActsWhereAPeriodIsNextComputedFromANote) {
  load(songOf({{{{0, 0x40, 1, -1, 'S', 0x2F}}, {{0, 0x40, 0, -1, 'G', 0x01}}}}));
  start();
  toRow(0);
  EXPECT_EQ(channel(0).period, 1712u);
  // The constant is 8363 * 4096, so a sample at 8363 Hz has scale 4096. The finetune lowers the
  // speed, which makes the scale and with it the periods slightly larger.
  const std::uint32_t flat = 34254848u / finetuneSpeedTable[112];  // 8363 * 2^(-1/96)
  EXPECT_EQ(channel(0).periodScale, flat);
  toRow(1);
  // The slide target on row 1 is computed with the new scale, so the same note now lies a little
  // above 1712.
  EXPECT_EQ(channel(0).portaTarget, periodOfNote(0, 4, flat));
  EXPECT_GT(channel(0).portaTarget, 1712u);
}

}  // namespace
}  // namespace test
