// Voice output: the period and volume tables, the note and period
// arithmetic, and what the card passes write.
#include <gtest/gtest.h>

#include <cmath>

#include "player/card.h"
#include "player/replay/voice_output.h"
#include "tests/player/replay/replay_fixture.h"

namespace test {
namespace {

// The linear amplitude of a GF1 volume word: (256 + mantissa) * 2^exponent.
double amplitude(std::uint16_t word) {
  return (256.0 + ((word >> 4) & 0xFF)) * std::exp2(word >> 12);
}

TEST(VoiceTables, PeriodsVolumesAndTheReverseLookup) {
  const int semitonePeriods[] = {1712, 1616, 1525, 1440, 1359, 1283,
                                 1211, 1143, 1078, 1018, 961,  907};
  for (int s = 0; s < 12; ++s) EXPECT_EQ(periodTable[64 * s], semitonePeriods[s]) << s;
  EXPECT_EQ(periodTable[768], 856);

  const std::pair<int, std::uint16_t> rows[] = {
      {0, 0x4000},   {1, 0x7000},   {2, 0x7FF0},   {3, 0x8FF0},  {4, 0x9400},   {8, 0xA600},
      {16, 0xB700},  {32, 0xC780},  {64, 0xD7C0},  {96, 0xE1E0}, {128, 0xE7E0}, {160, 0xEDE0},
      {192, 0xF1F0}, {224, 0xF4F0}, {255, 0xF7E0}, {256, 0xF7F0}};
  for (const auto& [i, value] : rows) EXPECT_EQ(baseVolumeTable[i], value) << i;
  for (int i = 1; i <= 256; ++i) {
    EXPECT_LE(baseVolumeTable[i - 1], baseVolumeTable[i]) << i;
    if (i >= 16) {
      const double ratio = amplitude(baseVolumeTable[i]) / amplitude(baseVolumeTable[256]);
      EXPECT_NEAR(ratio / (i / 256.0), 1.0, 0.05) << i;
    }
  }

  const int boundaries[] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960};
  for (int s = 0; s < 11; ++s) {
    EXPECT_EQ(periodNoteTable[boundaries[s]], s);
    EXPECT_EQ(periodNoteTable[boundaries[s] - 1], s + 1);
  }
  EXPECT_EQ(periodNoteTable[1813], 0);
  EXPECT_EQ(periodNoteTable[0], 11);
}

class NoteArithmetic : public ::testing::Test {
 protected:
  NoteArithmetic() { song.frequencyConstant = 332528; }  // 14 active voices
  ~NoteArithmetic() override { resetPlayerState(); }
};

TEST_F(NoteArithmetic, PeriodAndFrequencyOfANote) {
  EXPECT_EQ(periodOfNote(0, 4, 4096), 1712u);
  EXPECT_EQ(frequencyOfPeriod(1712), 194);
  EXPECT_EQ(periodOfNote(0, 4, 2048), 856u);
  EXPECT_EQ(frequencyOfPeriod(856), 388);
  EXPECT_EQ(periodOfNote(9, 0, 4096), 16288u);
  EXPECT_EQ(frequencyOfPeriod(0), static_cast<std::uint16_t>(332528));  // taken as 1, not a fault
}

// Exact for the unit scale where the periods are exact; for any scale the
// note found lies within a semitone of the period (truncation may round a
// note up to the next one).
TEST_F(NoteArithmetic, TheReverseLookupFindsTheNoteOfItsPeriod) {
  for (const std::uint32_t scale : {4096u, 2048u, 3000u, 6000u}) {
    for (int octave = 0; octave <= 7; ++octave) {
      for (int s = 0; s < 12; ++s) {
        ChannelState c{};
        c.periodScale = scale;
        c.period =
            periodOfNote(static_cast<std::uint8_t>(s), static_cast<std::int8_t>(octave), scale);
        if (c.period > 27392) continue;  // past the longest period a song allows
        noteFromPeriod(c);
        EXPECT_EQ(c.noteSemitone, c.pitchSemitone);
        EXPECT_EQ(c.noteOctave, c.pitchOctave);
        if (scale == 4096 && octave <= 4) {
          EXPECT_EQ(c.noteSemitone, s) << octave;
          EXPECT_EQ(c.noteOctave, octave) << s;
        }
        const double found = periodOfNote(c.pitchSemitone, c.pitchOctave, scale);
        EXPECT_NEAR(found / c.period, 1.0, 0.07) << scale << " " << octave << " " << s;
      }
    }
  }
}

// A C2 speed of 65535 Hz (scale 522) at the longest period lies below octave
// 0: the pitch octave goes negative, the note octave stops at 0, and the
// period of that note comes back near where it was.
TEST_F(NoteArithmetic, OctavesBelowZeroStayArithmetic) {
  ChannelState c{};
  c.periodScale = 34254848 / 65535;
  c.period = 27392;
  noteFromPeriod(c);
  EXPECT_LT(c.pitchOctave, 0);
  EXPECT_EQ(c.noteOctave, 0);
  const std::uint32_t back = periodOfNote(c.pitchSemitone, c.pitchOctave, c.periodScale);
  EXPECT_GT(back, 27392u * 15 / 16);
  EXPECT_LT(back, 27392u * 17 / 16);
  EXPECT_GT(frequencyOfPeriod(back), 0);
}

using VoiceOutputTest = ReplayTest;

TEST_F(VoiceOutputTest, ANoteReachesTheCardAsPeriodAndFrequency) {
  for (const std::uint16_t c2 : {8363, 16726}) {
    S3mSong song = songOf({{{{0, 0x40, 1}}}}, {sawSample(2000, c2)});
    song.speed = 1;
    load(song, "220,1,1,5,5", true);
    start();
    ticksAndUpdate(1);
    const std::uint32_t period = c2 == 8363 ? 1712 : 856;
    const std::uint16_t frequency = c2 == 8363 ? 194 : 388;
    EXPECT_EQ(channel(0).period, period);
    EXPECT_EQ(channel(0).frequency, frequency);
    int written = 0;
    for (const VoiceWrite& w : voiceWrites(takePortLog())) {
      if (w.voice == 0 && w.reg == gf1FrequencyControl) {
        EXPECT_EQ(w.value, frequency);
        ++written;
      }
    }
    EXPECT_EQ(written, 1);
    stopPlayback();
  }
}

TEST_F(VoiceOutputTest, VolumeIndexFollowsVolumeMasterAndGlobalVolume) {
  S3mSong song = songOf({{{{0, 0x40, 1, 64}}, {}, {{0, -1, 0, 32}}}});
  song.speed = 1;
  load(song);
  start();
  tick();
  EXPECT_EQ(channel(0).volumeIndex, 256);
  setGlobalVolume(32);
  tick();
  EXPECT_EQ(channel(0).volumeIndex, 128);
  setMasterVolume(32);
  tick();  // volume 32 as well
  EXPECT_EQ(channel(0).volumeIndex, 32);
}

TEST_F(VoiceOutputTest, ASlideStopsAtTheShortestPeriodAndReadsItsNote) {
  S3mSong song = songOf({{{{0, 0x50, 1, -1, 'F', 0x7F}}, {{0, -1, 0, -1, 'F', 0x7F}}}});
  song.flags = 0x10;  // Amiga limits: 453..3424
  load(song);
  start();
  ticks(12);
  EXPECT_EQ(channel(0).period, 453u);
  EXPECT_EQ(channel(0).noteSemitone, 0);
  EXPECT_EQ(channel(0).noteOctave, 6);
  EXPECT_EQ(channel(0).frequency, frequencyOfPeriod(453));
}

// The row after a vibrato row sends the plain frequency at its card updates
// although it did not change; the row after that sends nothing.
TEST_F(VoiceOutputTest, VibratoLeavesPeriodAndFrequencyAndTheNextRowSendsThePlainPitch) {
  S3mSong song = songOf({{{{0, 0x40, 1, -1, 'H', 0x48}}, {}, {}}});
  load(song, "220,1,1,5,5", true);
  start();
  ticksAndUpdate(11);  // row 0 comes on tick 6; this is its last effect tick
  EXPECT_EQ(channel(0).period, 1712u);
  EXPECT_EQ(channel(0).frequency, 194);
  EXPECT_NE(channel(0).vibratoFrequency, 194);
  takePortLog();
  ticksAndUpdate(6);  // row 1: no vibrato, frequency unchanged
  int writes = 0;
  for (const VoiceWrite& w : voiceWrites(takePortLog())) {
    if (w.voice == 0 && w.reg == gf1FrequencyControl) {
      EXPECT_EQ(w.value, 194);
      ++writes;
    }
  }
  EXPECT_EQ(writes, 6);
  ticksAndUpdate(6);
  for (const VoiceWrite& w : voiceWrites(takePortLog())) {
    EXPECT_FALSE(w.voice == 0 && w.reg == gf1FrequencyControl);
  }
}

TEST_F(VoiceOutputTest, AMonoSongKeepsItsStartPansOnTheCard) {
  for (const bool stereo : {false, true}) {
    S3mSong song = songOf({{{{0, 0x40, 1, -1, 'X', 0x10}}}});
    song.masterVolume = stereo ? 0xB0 : 0x30;
    song.speed = 1;
    load(song, "220,1,1,5,5", true);
    start();
    takePortLog();
    ticksAndUpdate(1);
    EXPECT_EQ(channel(0).pan, 0x1F);  // 0x10 * 510 / 256
    int panWrites = 0;
    for (const VoiceWrite& w : voiceWrites(takePortLog())) {
      if (w.reg == gf1PanPosition) {
        EXPECT_EQ(w.value, 1);
        ++panWrites;
      }
    }
    EXPECT_EQ(panWrites, stereo ? 1 : 0);
    stopPlayback();
  }
}

TEST_F(VoiceOutputTest, AMutedChannelIsRampedToTheFloor) {
  S3mSong song = songOf({{{{0, 0x40, 1, 64}}, {}}});
  song.speed = 1;
  load(song, "220,1,1,5,5", true);
  start();
  ticksAndUpdate(1);
  ASSERT_EQ(channelLevel(0), 64);
  setChannelMuted(0, 1);
  takePortLog();
  ticksAndUpdate(1);
  EXPECT_EQ(channelLevel(0), 0);
  std::vector<VoiceWrite> volume;
  for (const VoiceWrite& w : voiceWrites(takePortLog())) {
    if (w.voice == 0 &&
        (w.reg == gf1RampStart || w.reg == gf1RampEnd || w.reg == gf1VolumeControl)) {
      volume.push_back(w);
    }
  }
  ASSERT_EQ(volume.size(), 4u);
  EXPECT_EQ(volume[1].value, volumeTable[0] >> 8);    // from the floor
  EXPECT_EQ(volume[2].value, volumeTable[256] >> 8);  // to where it was
  EXPECT_EQ(volume[3].value, rampDown);
}

}  // namespace
}  // namespace test
