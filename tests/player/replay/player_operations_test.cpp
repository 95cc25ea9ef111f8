// The further player operations: options, position, volumes, speed and
// tempo, pans and muting, and the song and sample getters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "player/card.h"
#include "player/module_player.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

using OperationsTest = ReplayTest;

// Three patterns played as orders 0, 1 and 2: the first has cells on two channels, the second on
// one, the third has none. Length 1234, C2 speed 16000 and volume 33 all differ from the defaults
// of sawSample(), so a getter that returned a default would show.
S3mSong threeOrders() {
  S3mSong song = songOf({{{{0, 0x40, 1, 40}, {1, 0x40, 1}}}, {{{0, 0x40, 1}}}, {}},
                        {sawSample(1234, 16000, 33)});
  song.instruments[0].name = "first sample";
  return song;
}

// A getter of a sample's record, by instrument and sample number.
struct SampleGetterCase {
  const char* getter;
  // Results are converted to 32 bits here, so getters of different return types fit one table.
  std::function<std::uint32_t(std::uint16_t, std::uint16_t)> get;
  // Both count from 0, whereas the instrument in a pattern cell counts from 1.
  std::uint16_t instrument, sample;
  std::uint32_t expected;
};

void expectSampleGetters(std::initializer_list<SampleGetterCase> cases) {
  for (const SampleGetterCase& c : cases) {
    EXPECT_EQ(c.get(c.instrument, c.sample), c.expected)
        << c.getter << "(" << c.instrument << ", " << c.sample << ")";
  }
}

TEST_F(OperationsTest, SongAndSampleGetters) {
  load(threeOrders());
  EXPECT_STREQ(songName(), "test song");
  struct Case {
    const char* getter;
    std::function<std::uint32_t()> get;
    std::uint32_t expected;
  };
  // The header gives 16 channels but only two hold cells, so headerChannels and channelsUsed must
  // differ. A number past the end gives 0.
  const Case cases[] = {
      {"songFormat", songFormat, formatS3m},
      {"orderCount", orderCount, 3},
      {"patternsReferenced", patternsReferenced, 3},
      {"instrumentCount", instrumentCount, 1},
      {"headerChannels", headerChannels, 16},
      {"channelsUsed", channelsUsed, 2},
      {"restartPosition", restartPosition, 0},
      {"instrumentBytes", instrumentBytes, 86},
      {"patternRows(0)", [] { return patternRows(0); }, 64},
      {"patternRows(1)", [] { return patternRows(1); }, 64},
      {"patternRows(2)", [] { return patternRows(2); }, 64},
      {"patternRows(3), past the order list", [] { return patternRows(3); }, 0},
      {"sampleCount(0)", [] { return sampleCount(0); }, 1},
      {"sampleCount(1), no such instrument", [] { return sampleCount(1); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.get(), c.expected) << c.getter;
  EXPECT_GT(patternBytes(), 0u);

  EXPECT_STREQ(instrumentName(0), "first sample");
  EXPECT_STREQ(instrumentName(1), "");
  // Without a loop the loop end equals the sample's length, 1234, and the loop mode is 0. Pan 128
  // is the centre.
  expectSampleGetters({
      {"sampleLength", sampleLength, 0, 0, 1234},
      {"sampleLength", sampleLength, 0, 1, 0},  // no such sample
      {"sampleLoopEnd", sampleLoopEnd, 0, 0, 1234},
      {"sampleC2Speed", sampleC2Speed, 0, 0, 16000},
      {"sampleVolume", sampleVolume, 0, 0, 33},
      {"samplePan", samplePan, 0, 0, 128},
      {"sampleLoopMode", sampleLoopMode, 0, 0, 0},
      {"sampleIs16Bit", sampleIs16Bit, 0, 0, 0},
  });
  // A sample number that does not exist still yields a pointer that can be read, and what it
  // points at starts with 0.
  EXPECT_EQ(*sampleRecord(0, 1), 0);
  EXPECT_EQ(sampleRecord(0, 0) + 0, songSampleRecord(0, 0));
}

TEST_F(OperationsTest, LoopGettersAndTheCellEachChannelPlays) {
  S3mInstrument looped = sawSample(2000);
  looped.loop = true;
  looped.loopStart = 300;
  looped.loopEnd = 1500;
  // The note byte holds octave and semitone: 0x52 is octave 5, semitone 2. The cell's instrument 2
  // is read back as 1, and its effect letter R as the tremolo command with parameter 0x12.
  S3mSong song = songOf({{{{0, 0x52, 2, 40, 'R', 0x12}, {1, 0x31, 1}}}}, {sawSample(), looped});
  // At speed 1 the very first tick reads row 0, so a single tick below is enough to fill the
  // channel records.
  song.speed = 1;
  load(song);
  expectSampleGetters({
      {"sampleLoopStart", sampleLoopStart, 1, 0, 300},
      {"sampleLoopEnd", sampleLoopEnd, 1, 0, 1500},
      {"sampleLoopMode", sampleLoopMode, 1, 0, 1},
      {"sampleLoopStart", sampleLoopStart, 0, 0, 0},  // not looped
      {"sampleLoopStart", sampleLoopStart, 2, 0, 0},  // no such instrument
      {"sampleLoopStart", sampleLoopStart, 1, 1, 0},  // no such sample
  });

  start();
  ticksAndUpdate(1);
  struct Case {
    std::uint16_t channel;
    int octave, semitone, instrument, command, parameter;
  };
  const Case cases[] = {
      {0, 5, 2, 1, static_cast<int>(EffectNumber::tremolo), 0x12},
      {1, 3, 1, 0, noCommand, 0},
      {32, 0, 0, 0, 0, 0},  // past the channel records: all 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(channelOctave(c.channel), c.octave) << c.channel;
    EXPECT_EQ(channelSemitone(c.channel), c.semitone) << c.channel;
    EXPECT_EQ(channelInstrument(c.channel), c.instrument) << c.channel;
    EXPECT_EQ(channelCommand(c.channel), c.command) << c.channel;
    EXPECT_EQ(channelParameter(c.channel), c.parameter) << c.channel;
  }
}

// The song's A00 obeys the option, which the start leaves as it was.
TEST_F(OperationsTest, SpeedZeroStopsOnlyWhileTheOptionIsOn) {
  struct Case {
    std::uint8_t option;
    int speed, loops, row;  // 20 ticks after the row with A00
  };
  // With the option on, A00 sets the speed to 0, the row stays 0 and the loop count reads 255.
  // With it off the song keeps speed 6 and plays on.
  for (const Case c : {Case{1, 0, 255, 0}, Case{0, 6, 0, 3}}) {
    load(songOf({{{{0, 0x40, 1, 40, 'A', 0}}}}));
    setStopOnSpeedZero(c.option);
    start();
    // With the option off, rows 0 to 3 are read on ticks 6, 12, 18 and 24, so 26 ticks end in row
    // 3.
    ticks(6 + 20);  // at speed 6 the first row is read on tick 6
    EXPECT_EQ(currentSpeed(), c.speed) << int{c.option};
    EXPECT_EQ(loopCount(), c.loops) << int{c.option};
    EXPECT_EQ(currentRow(), c.row) << int{c.option};
    // The next pass loads a module again, so this one is stopped and freed first.
    stopPlayback();
    freeModule();
  }
}

TEST_F(OperationsTest, VolumesAreLimitedTo64AndResetToTheSongs) {
  S3mSong song = threeOrders();
  song.globalVolume = 50;
  load(song);
  start();
  struct Case {
    const char* setter;
    void (*set)(std::uint16_t);
    std::uint16_t (*get)();
    std::uint16_t value, expected;
  };
  // Each setter gets a value above 64, which is cut to 64, and then one in range, which is kept as
  // it is.
  const Case cases[] = {
      {"setGlobalVolume", setGlobalVolume, globalVolume, 200, 64},
      {"setGlobalVolume", setGlobalVolume, globalVolume, 20, 20},
      {"setMasterVolume", setMasterVolume, masterVolume, 65, 64},
      {"setMasterVolume", setMasterVolume, masterVolume, 10, 10},
  };
  for (const Case& c : cases) {
    c.set(c.value);
    EXPECT_EQ(c.get(), c.expected) << c.setter << "(" << c.value << ")";
  }
  // The table left the global volume at 20; the reset must bring back the song's own 50, not the
  // limit of 64.
  resetGlobalVolume();
  EXPECT_EQ(globalVolume(), 50);
}

TEST_F(OperationsTest, SpeedAndTempoSettersLeaveTheSongsCopies) {
  load(threeOrders());
  start();
  // Only the low byte counts: 0x103 gives speed 3. The running countdown is set along with it,
  // while patternSpeed keeps the song's 6.
  setSpeed(0x103);
  EXPECT_EQ(currentSpeed(), 3);
  EXPECT_EQ(replayState.tickCountdown, 3);
  EXPECT_EQ(replayState.patternSpeed, 6);
  setTempo(150);
  EXPECT_EQ(currentTempo(), 150);
  EXPECT_EQ(replayState.tickIncrement, tickIncrementFor(150, 1250));
  resetSpeedAndTempo();
  EXPECT_EQ(currentSpeed(), 6);
  EXPECT_EQ(currentTempo(), 125);
  // Tempo 125 is 50 ticks a second, and at 1250 interrupts a second that is 0.04 tick per
  // interrupt. As a fraction of 2^32 this is 171798691.84, cut to a whole number.
  EXPECT_EQ(replayState.tickIncrement, 171798691u);
}

TEST_F(OperationsTest, SetPositionContinuesAtRowZeroOfThatEntry) {
  S3mSong song = threeOrders();
  song.speed = 1;
  load(song, "220,1,1,5,5", true);
  start();
  // At speed 1 tick n plays row n - 1, so ten ticks end in row 9.
  ticks(10);
  ASSERT_EQ(currentRow(), 9);
  setPosition(3);  // equal to orderCount: nothing
  tick();
  EXPECT_EQ(currentOrder(), 0);
  EXPECT_EQ(currentRow(), 10);
  // Drops what was logged so far, so the stops counted below come from setPosition() alone.
  takePortLog();
  setPosition(1);
  int stops = 0;
  for (const VoiceWrite& w : voiceWrites(takePortLog())) {
    if (w.reg == gf1VoiceControl && w.value == voiceStop) ++stops;
  }
  EXPECT_EQ(stops, 14);  // every active voice
  // The channel is reset inside setPosition() itself, before any tick has read a cell of the new
  // entry.
  EXPECT_EQ(channel(0).instrument, 0xFF);
  EXPECT_EQ(channel(0).period, 13696u);
  EXPECT_EQ(channelLevel(0), 0);
  tick();
  EXPECT_EQ(currentOrder(), 1);
  EXPECT_EQ(currentRow(), 0);
  EXPECT_EQ(currentPattern(), 1);
  EXPECT_EQ(channel(0).restartRequest, 2);  // the entry's first note
}

TEST_F(OperationsTest, PauseTwiceContinuesWhereItStopped) {
  load(threeOrders(), "220,1,1,5,5", true);
  setLineIn(1);      // line-in bit 0: the line input on
  setMicrophone(1);  // microphone bit 4
  start();
  ticks(20);
  const std::uint32_t count = interruptCount();
  const std::uint8_t row = currentRow();
  takePortLog();
  EXPECT_EQ(togglePause(), 1);
  // The timer keeps firing during the pause, otherwise interrupts() could not finish; only the
  // player's own count and the row stand still.
  interrupts(500);
  EXPECT_EQ(interruptCount(), count);
  EXPECT_EQ(currentRow(), row);
  EXPECT_EQ(togglePause(), 0);
  const auto log = takePortLog();
  std::vector<std::uint16_t> mix;
  for (const PortAccess& a : log) {
    if (a.kind == 'W' && a.port == 0x220) mix.push_back(a.value);
  }
  // The pause sets bit 1 of the mix control (0x0E) and continuing clears it (0x0C). Bit 0 stays
  // clear and the microphone's bit stays set in both, so the inputs chosen above survive the
  // pause.
  EXPECT_EQ(mix, (std::vector<std::uint16_t>{0x0E, 0x0C}));
  interrupts(1);
  EXPECT_EQ(interruptCount(), count + 1);
  // At speed 6 twelve ticks cover two rows, wherever within a row the pause fell.
  ticks(12);
  EXPECT_EQ(currentRow(), row + 2);
}

TEST_F(OperationsTest, PansSeparationAndMuting) {
  load(threeOrders(), "220,1,1,5,5", true);
  start();
  takePortLog();
  // Channel 0 lies left of the centre by the separation: 128 - 64 = 64.
  setStereoSeparation(64);
  EXPECT_EQ(channelPan(0), 64);
  setChannelPan(1, 200);
  EXPECT_EQ(channel(1).pan, 200);
  std::vector<int> registers;
  for (const VoiceWrite& w : voiceWrites(takePortLog())) {
    if (w.reg == gf1PanPosition) registers.push_back(w.value);
  }
  // The card's pan register takes the pan divided by 16: 64 gives 4 for each of the two used
  // channels, then 200 gives 12 for channel 1.
  EXPECT_EQ(registers, (std::vector<int>{4, 4, 12}));

  setChannelMuted(3, 1);
  EXPECT_EQ(channelMuted(3), 1);
  EXPECT_EQ(channelMuted(2), 0);
  setChannelMuted(3, 0);
  EXPECT_EQ(channelMuted(3), 0);
}

TEST_F(OperationsTest, AMonoSongIgnoresPanOperations) {
  S3mSong song = threeOrders();
  // Bit 7 of an S3M master volume means stereo. 0x30 has it clear, so the song is mono and its
  // pans stay at the centre, 128.
  song.masterVolume = 0x30;
  load(song);
  start();
  setStereoSeparation(64);
  setChannelPan(0, 10);
  EXPECT_EQ(channel(0).pan, 128);
}

TEST_F(OperationsTest, PanEffectsSilencedSamplesAndPeriodLimits) {
  S3mSong song = songOf({{{{0, 0x40, 1, 40, 'X', 0x00}}}});
  song.speed = 1;
  load(song);
  // Both switches are set before start(), so the checks below also show that starting leaves them
  // alone.
  setPanEffects(0);
  setSampleSilenced(0, 0, 1);
  EXPECT_EQ(sampleSilenced(0, 0), 1);
  start();
  ticksAndUpdate(1);
  // 128 - 36 = 92 is the place given by the default separation of start(); the X00 in the cell did
  // not move it.
  EXPECT_EQ(channel(0).pan, 92);
  EXPECT_EQ(channel(0).volume, 40);
  // Silencing acts on the level only: the channel's volume still holds the cell's 40.
  EXPECT_EQ(channelLevel(0), 0);
  setPanEffects(1);

  struct Limits {
    std::uint8_t flag;
    std::uint32_t minPeriod, maxPeriod;
  };
  // Only flag 1 narrows the range here; 2 gives the same wide limits as 0.
  for (const Limits& l : {Limits{1, 453, 3424}, Limits{0, 4, 27392}, Limits{2, 4, 27392}}) {
    setAmigaLimits(l.flag);
    // The leading :: reaches the player's global song, which the local S3mSong of that name hides.
    EXPECT_EQ(::song.minPeriod, l.minPeriod) << int{l.flag};
    EXPECT_EQ(::song.maxPeriod, l.maxPeriod) << int{l.flag};
  }
}

}  // namespace
}  // namespace test
