// Start, stop and the timer interrupt: tick arithmetic, start values, the
// two timers, and when the card passes run.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/pc.h"
#include "player/card.h"
#include "player/replay/voice_output.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

// The tempo becomes whole ticks a second first, tempo * 2 / 5 rounded down, and that count is then
// scaled by 2^32 / rate, again rounded down. For 125 at 1250 that is 50 * 2^32 / 1250 =
// 171798691.84, kept as 171798691. Tempo 2 gives 4 / 5 = 0 ticks, hence an increment of 0.
TEST(TickIncrement, TwoLongDivisionStepsGiveTheFloorOfTicksTimesTwoToThe32OverTheRate) {
  struct Case {
    std::uint8_t tempo;
    std::uint16_t rate;
    std::uint32_t increment;
  };
  const Case cases[] = {
      {125, 1250, 171798691},                          // 50 ticks a second
      {127, 1250, 171798691},                          // also 50
      {150, 1250, 206158430},                          // 60
      {125, 1000, 214748364}, {255, 1250, 350469331},  // 102
      {2, 1250, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tickIncrementFor(c.tempo, c.rate), c.increment) << int{c.tempo} << " " << c.rate;
    // The division by 5 has to come before the shift, or 127 would count as 50.8 ticks and differ
    // from 125. Widening to 64 bits keeps the shifted count from being lost.
    const std::uint64_t exact = (std::uint64_t{c.tempo * 2u / 5u} << 32) / c.rate;
    EXPECT_EQ(tickIncrementFor(c.tempo, c.rate), exact);
  }
}

// Eight channels: file channels 0..3 on the left, 8..11 on the right.
S3mSong eightChannels(bool stereo) {
  std::vector<S3mRow> rows(1);
  for (int c : {0, 1, 2, 3, 8, 9, 10, 11}) rows[0].push_back({c, 0x40, 1});
  S3mSong song = songOf({rows});
  // 0xFF marks a file channel as unused, so the song has just the eight set below. A setting of 0
  // to 7 is a left channel, 8 to 15 a right one.
  song.channelSettings.fill(0xFF);
  for (std::uint8_t c : {0, 1, 2, 3, 8, 9, 10, 11}) song.channelSettings[c] = c;
  // The top bit selects stereo and the low seven bits hold the volume, so both variants have the
  // same volume, 0x30.
  song.masterVolume = stereo ? 0xB0 : 0x30;
  return song;
}

using PlaybackTest = ReplayTest;

TEST_F(PlaybackTest, AmplificationByChannelCountAndDefaultPans) {
  for (const bool stereo : {true, false}) {
    load(eightChannels(stereo), "220,1,1,5,5", true);
    // 255 is not scaled as the 48 of the next test is, which would give (255 + 16) / 64; the
    // factor comes from the channel count.
    start(255, 36, 1);
    const std::uint32_t b = baseVolumeTable[0];
    EXPECT_EQ(volumeTable[0], 0x4000);
    for (std::size_t i : {1u, 64u, 128u, 256u}) {
      EXPECT_EQ(volumeTable[i], b + (baseVolumeTable[i] - b) * 62 / 64) << i;  // 8 channels: 62
    }
    // 0xFF is no pan position, so a voice whose pan register is not written shows up in the
    // comparison. Of several writes to one voice the last counts.
    std::vector<std::uint8_t> pans, registers(8, 0xFF);
    for (int n = 0; n < 8; ++n) pans.push_back(channel(n).pan);
    for (const VoiceWrite& w : voiceWrites(takePortLog())) {
      if (w.reg == gf1PanPosition) registers.at(w.voice) = static_cast<std::uint8_t>(w.value);
    }
    if (stereo) {
      EXPECT_EQ(pans, (std::vector<std::uint8_t>{92, 92, 92, 92, 164, 164, 164, 164}));
      // The card has sixteen positions, and these are the pans divided by 16, rounded down: 92
      // gives 5, 164 gives 10, and the middle, 128, gives 8.
      EXPECT_EQ(registers, (std::vector<std::uint8_t>{5, 5, 5, 5, 10, 10, 10, 10}));
    } else {
      EXPECT_EQ(pans, std::vector<std::uint8_t>(8, 128));
      EXPECT_EQ(registers, std::vector<std::uint8_t>(8, 8));
    }
    EXPECT_EQ(channel(0).panSent, channel(0).pan);
    stopPlayback();
  }
}

TEST_F(PlaybackTest, AnExplicitPanIsSeventeenTimesItsPositionAndAnotherAmplificationIsScaled) {
  S3mSong song = eightChannels(true);
  song.defaultPan = true;
  song.pans.fill(0);
  // Bit 0x20 says that the entry holds a position. Channel 0 gets 3 * 17 = 51; channel 1's zero
  // entry lacks the bit, so it keeps the left default of 92.
  song.pans[0] = 0x20 + 3;
  load(song);
  start(48, 36, 1);  // (48 + 16) / 64: unity
  EXPECT_EQ(channel(0).pan, 51);
  EXPECT_EQ(channel(1).pan, 92);
  for (std::size_t i = 0; i < volumeTable.size(); ++i)
    EXPECT_EQ(volumeTable[i], baseVolumeTable[i]);
}

TEST_F(PlaybackTest, StartValues) {
  S3mSong song = songOf({{{{0, 0x40, 1}}}});
  song.speed = 0;
  song.globalVolume = 48;
  load(song);
  start();
  EXPECT_EQ(replayState.speed, 6);  // speed 0 in the song plays as 6
  EXPECT_EQ(replayState.tickCountdown, 6);
  EXPECT_EQ(replayState.patternSpeed, 6);
  EXPECT_EQ(replayState.tempo, 125);
  EXPECT_EQ(replayState.tickIncrement, 171798691u);
  EXPECT_EQ(replayState.globalVolume, 48);
  EXPECT_EQ(replayState.masterVolume, 64);
  EXPECT_EQ(replayState.muteMask, 0xFFFFFFFFu);
  EXPECT_EQ(replayState.interruptRate, 1250);
  EXPECT_EQ(currentOrder(), 0);
  EXPECT_EQ(replayState.nextOrder, 1);
  const ChannelState& c = channel(0);
  EXPECT_EQ(c.instrument, 0xFF);
  EXPECT_EQ(c.previousInstrument, 0xFF);
  // Eight times the 1712 that note 0x40 gets at scale 4096, so three octaves below it.
  EXPECT_EQ(c.period, 13696u);
  EXPECT_EQ(c.periodScale, 4096u);
  EXPECT_EQ(c.command, 0x7F);
  EXPECT_EQ(c.previousCommand, 0x7F);
  EXPECT_EQ(channelSample(0), 0);
  // A channel past channelsUsed keeps what the start left: all zero.
  EXPECT_EQ(channel(5).period, 0u);
  EXPECT_EQ(channelLevel(5), 0);
}

TEST_F(PlaybackTest, SpeedThreeReadsRowZeroOnTheThirdTickAndRowOneOnTheSixth) {
  S3mSong song = songOf({{}});
  song.speed = 3;
  load(song);
  // Set after the load and before the start, to show that starting leaves the played row alone:
  // the query reports 17 until tick 3 reads row 0.
  replayState.playedRow = 17;  // a row left by an earlier playback
  start();
  std::vector<int> rows;
  for (int t = 1; t <= 7; ++t) {
    tick();
    rows.push_back(currentRow());
  }
  EXPECT_EQ(rows, (std::vector<int>{17, 17, 0, 0, 0, 1, 1}));
}

TEST_F(PlaybackTest, FiftyTicksASecondOnTheCardTimer) {
  load(songOf({{}}));
  start();
  const platform::Time begin = machine().clock().now();
  interrupts(1250);
  EXPECT_EQ(machine().clock().now() - begin, platform::psPerSecond);  // one each 800 us
  int ticksSeen = 0;
  for (int i = 0; i < 1250 * 4; ++i) {
    interrupts(1);
    // The count is back at zero on the interrupt that runs a tick. At 1250 interrupts and 50 ticks
    // a second that is one in 25, so 5000 interrupts show 200.
    if (replayState.interruptsSinceTick == 0) ++ticksSeen;
  }
  EXPECT_EQ(ticksSeen, 200);
  EXPECT_EQ(interruptCount(), 6250u);
  // Both the first 1250 interrupts and the 5000 of the loop count: 6250 / 1250 = 5.
  EXPECT_EQ(playSeconds(), 5);
}

// The fourth interrupt after a tick fades the restarting voice out; the fifth
// restarts it and sets the level.
TEST_F(PlaybackTest, RampDownOnTheFourthAndCardUpdateOnTheFifthInterruptAfterTheTick) {
  S3mSong song = songOf({{{{0, 0x40, 1, 40}}}});
  song.speed = 1;
  load(song, "220,1,1,5,5", true);
  start();
  tick();
  EXPECT_EQ(channel(0).restartRequest, 2);
  takePortLog();
  interrupts(3);
  for (const VoiceWrite& w : voiceWrites(takePortLog())) {
    // Registers from gf1DmaControl up belong to the whole card and may be written at this time;
    // those below it act on a single voice and must wait for the fourth interrupt.
    if (w.reg < gf1DmaControl) ADD_FAILURE() << "voice register " << int{w.reg};
  }
  interrupts(1);
  EXPECT_EQ(channel(0).tickStartVolume, 0);
  auto writes = voiceWrites(takePortLog());
  ASSERT_FALSE(writes.empty());
  // The control write sets the ramp going, so it has to follow the writes that prepare it.
  EXPECT_EQ(writes.back().reg, gf1VolumeControl);
  EXPECT_EQ(writes.back().value, rampDown);
  EXPECT_EQ(channelLevel(0), 0);
  interrupts(1);
  EXPECT_EQ(channelLevel(0), 40);
  EXPECT_EQ(channel(0).restartRequest, 0);
  writes = voiceWrites(takePortLog());
  ASSERT_FALSE(writes.empty());
  // Likewise the voice is let run last, once its other registers are set for the new note.
  EXPECT_EQ(writes.back().reg, gf1VoiceControl);
  EXPECT_EQ(writes.back().value, 0);  // no loop: the voice runs
}

TEST_F(PlaybackTest, LevelFallsByOneEverySixteenInterrupts) {
  S3mSong song = songOf({{{{0, 0x40, 1, 40}}}});
  song.speed = 1;
  load(song);
  start();
  tick();
  interrupts(5);
  ASSERT_EQ(channelLevel(0), 40);
  // The note started at the tick, 5 interrupts ago.
  interrupts(10);
  EXPECT_EQ(channelLevel(0), 40);
  interrupts(1);
  EXPECT_EQ(channelLevel(0), 39);
  // Brings the note's age to 16 + 623 = 639 interrupts. 639 / 16 rounds down to 39, leaving 40 -
  // 39 = 1; the next interrupt makes it 640 / 16 = 40 and the level zero.
  interrupts(640 - 16 - 1);
  EXPECT_EQ(channelLevel(0), 1);
  interrupts(1);
  EXPECT_EQ(channelLevel(0), 0);
}

TEST_F(PlaybackTest, AMutedChannelReportsLevelZeroFromTheNextCardUpdate) {
  S3mSong song = songOf({{{{0, 0x40, 1, 40}, {1, 0x40, 1, 40}}}});
  song.speed = 1;
  load(song);
  start();
  setChannelMuted(1, 1);
  EXPECT_EQ(channelMuted(1), 1);
  ticksAndUpdate(1);
  EXPECT_EQ(channelLevel(0), 40);
  EXPECT_EQ(channelLevel(1), 0);
  // Muting acts on what is sent and reported, not on the channel's own volume, so an unmuted
  // channel can go on from where the song is.
  EXPECT_EQ(channel(1).volume, 40);  // the channel keeps running
  setChannelMuted(1, 0);
  EXPECT_EQ(channelMuted(1), 0);
}

TEST_F(PlaybackTest, ThreeOrderEntriesWrapToTheFirstWithLoopCountOne) {
  S3mSong song = songOf({{}, {}, {}});
  song.speed = 1;
  load(song);
  start();
  std::vector<int> orders;
  // At speed 1 each tick reads a row, so the three entries take 192 ticks and the one extra tick
  // reads row 0 of the first entry again. Row 0 lasts one tick, which gives one push per entry.
  for (int row = 0; row < 3 * 64 + 1; ++row) {
    tick();
    if (currentRow() == 0) orders.push_back(currentOrder());
  }
  EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(loopCount(), 1);
}

// A global, since an interrupt vector takes a plain function that cannot capture the test's state.
// The test resets it before use.
int previousTimerRuns = 0;
void previousTimer() {
  ++previousTimerRuns;
  // The end-of-interrupt command to the interrupt controller, which would otherwise hold back
  // further timer interrupts.
  pc::outPort8(0x20, 0x20);
}

TEST_F(PlaybackTest, WithoutACardInterruptThePcTimerRunsAndChainsEvery55Interrupts) {
  load(songOf({{}}), "220,1,1,0,0", true);
  // Has to be in place before playback starts, because the player takes over the vector then and
  // chains to the handler it found there.
  pc::setVector(0x08, previousTimer);
  previousTimerRuns = 0;
  takePortLog();
  startPlayback(255, 36, 1);
  EXPECT_EQ(replayState.useCardTimer, 0);
  EXPECT_EQ(replayState.interruptRate, 1000);
  EXPECT_EQ(replayState.tickIncrement, tickIncrementFor(125, 1000));
  EXPECT_EQ(pc::getVector(0x08), playerInterrupt);
  const auto log = takePortLog();
  // Counter 0 is set to take its divisor low byte first: 0x04A9 = 1193, and 1193182 Hz / 1193 is
  // close to 1000 interrupts a second. Chaining every 55th of them keeps the old handler near its
  // usual 18.2 a second.
  const std::vector<PortAccess> timer = {
      {'W', 8, 0x43, 0x36}, {'W', 8, 0x40, 0xA9}, {'W', 8, 0x40, 0x04}};
  EXPECT_NE(std::search(log.begin(), log.end(), timer.begin(), timer.end()), log.end());
  countInterrupts();
  interrupts(110);
  EXPECT_EQ(previousTimerRuns, 2);
  stopPlayback();
  EXPECT_EQ(pc::getVector(0x08), previousTimer);
  const auto stop = takePortLog();
  // A divisor of 0 counts as 65536, the PC's standard rate of about 18.2 interrupts a second.
  const std::vector<PortAccess> standardRate = {
      {'W', 8, 0x43, 0x36}, {'W', 8, 0x40, 0}, {'W', 8, 0x40, 0}};
  EXPECT_NE(std::search(stop.begin(), stop.end(), standardRate.begin(), standardRate.end()),
            stop.end());
}

TEST_F(PlaybackTest, WithoutACardThePcTimerDrivesTheSongEvenWithAnInterruptSet) {
  // A port digit outside 1..6 is no card: its timer would never tick.
  load(songOf({{}, {}}), "200,1,1,5,5");
  startPlayback(255, 36, 1);
  EXPECT_EQ(replayState.useCardTimer, 0);
  EXPECT_EQ(replayState.interruptRate, 1000);
  EXPECT_EQ(pc::getVector(0x08), playerInterrupt);
  countInterrupts();
  // At speed 6 the first row is read on tick 6, so row 0 of the second entry, 64 rows later, is
  // read on tick 6 * 65 = 390.
  ticks(6 * 64 + 6);
  EXPECT_EQ(currentOrder(), 1);
}

TEST_F(PlaybackTest, EveryInterruptTheCardOffersRunsItsTimerAndAnyOtherFallsBackToThePcTimer) {
  struct Case {
    int irq;
    std::uint16_t rate;  // interrupts in a second of emulated time
  };
  // The card's IRQ 2 arrives at the AT's IRQ 9, which the BIOS passes on to
  // INT 0Ah; 4, 9 and 10 are no IRQ the card's latch can select.
  const Case cases[] = {{2, 1250},  {3, 1250},  {5, 1250}, {7, 1250}, {11, 1250},
                        {12, 1250}, {15, 1250}, {4, 1000}, {9, 1000}, {10, 1000}};
  for (const Case& c : cases) {
    const std::string irq = std::to_string(c.irq);
    load(songOf({{}}), "220,1,1," + irq + "," + irq);
    startPlayback(255, 36, 1);
    EXPECT_EQ(replayState.interruptRate, c.rate) << irq;
    const platform::Time begin = machine().clock().now();
    machine().waitUntil(begin + platform::psPerSecond);
    // The rate above tells which timer was chosen; this count shows that its interrupts arrive.
    // The tolerance allows for a second that does not begin on a timer period.
    EXPECT_NEAR(static_cast<double>(interruptCount()), c.rate, 2) << irq;
    stopPlayback();
  }
}

TEST_F(PlaybackTest, CardTimerStartAndStop) {
  load(songOf({{}}), "220,1,1,5,5", true);
  takePortLog();
  startPlayback(255, 36, 1);
  // IRQ 5 arrives at INT 08h + 5.
  EXPECT_EQ(pc::getVector(0x0D), playerInterrupt);
  const auto log = takePortLog();
  // Bit 6 of the first value makes the next write to 0x22B go to the interrupt latch instead of
  // the DMA latch, so the two must be adjacent. The 2 selects IRQ 5.
  const std::vector<PortAccess> latch = {{'W', 8, 0x220, 0x49}, {'W', 8, 0x22B, 2}};
  EXPECT_NE(std::search(log.begin(), log.end(), latch.begin(), latch.end()), log.end());
  const std::vector<PortAccess> timerOn = {{'W', 8, 0x228, 4}, {'W', 8, 0x229, 1}};
  EXPECT_NE(std::search(log.begin(), log.end(), timerOn.begin(), timerOn.end()), log.end());
  bool count = false, enable = false;
  for (const VoiceWrite& w : voiceWrites(log)) {
    // The timer counts up from 0xF6 = 246 to 256 in steps of 80 us: 10 steps make the 800 us of
    // 1250 interrupts a second.
    count |= w.reg == gf1Timer1Count && w.value == 0xF6;
    enable |= w.reg == gf1TimerControl && w.value == 4;
  }
  EXPECT_TRUE(count && enable);

  stopPlayback();
  EXPECT_NE(pc::getVector(0x0D), playerInterrupt);
  const auto stop = takePortLog();
  // The first stop must have written to the ports, or the empty log after the second would prove
  // nothing.
  ASSERT_FALSE(stop.empty());
  // A second stop touches nothing and leaves interrupts on.
  stopPlayback();
  EXPECT_TRUE(takePortLog().empty());
  EXPECT_TRUE(machine().cpu().interruptsEnabled());
  EXPECT_EQ(interruptCount(), 0u);
}

}  // namespace
}  // namespace test
