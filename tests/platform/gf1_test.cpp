#include "platform/gf1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/platform/card_fixture.h"

namespace platform::test {
namespace {

constexpr std::uint8_t loopForward = 0x08;
constexpr std::uint8_t loopBidirectional = 0x18;
constexpr std::uint8_t wide = 0x04;
constexpr std::uint8_t waveIrq = 0x20;
constexpr std::uint16_t oneSamplePerFrame = 0x0400;  // increment 512

// The output of a full-scale 8-bit sample byte at volume index v, hard panned.
double level(int byte, int v) {
  return byte * 256.0 * (256 + (v & 0xFF)) * std::ldexp(1.0, v >> 8) / (1 << 24);
}

std::vector<std::uint8_t> repeated(std::uint8_t byte, std::size_t n) {
  return std::vector<std::uint8_t>(n, byte);
}

// Rising zero crossings, placed between samples by linear interpolation.
double measuredHz(const std::vector<std::int16_t>& s, double rateHz) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at =
          static_cast<double>(i - 1) + -s[i - 1] / static_cast<double>(s[i] - s[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return (crossings - 1) * rateHz / (last - first);
}

class Gf1Test : public CardTest {};

TEST_F(Gf1Test, OutputRateFollowsTheActiveVoices) {
  struct Case {
    int written, voices;
  };
  for (const Case c : {Case{14, 14}, Case{28, 28}, Case{32, 32}, Case{6, 14}}) {
    initialise(c.written);
    EXPECT_EQ(read8(0x8E), (c.written - 1) | 0xC0);
    EXPECT_EQ(card().activeVoices(), c.voices);
    EXPECT_DOUBLE_EQ(card().outputRateHz(), 617400.0 / c.voices);
    // Four seconds hold a whole number of frames at every voice count.
    const std::int64_t before = card().frameCount();
    machine().advanceTo(machine().clock().now() + 4 * psPerSecond);
    EXPECT_EQ(card().frameCount() - before, 4 * 617400 / c.voices) << c.written;
    EXPECT_DOUBLE_EQ(rates_.back(), 617400.0 / c.voices);
  }
}

struct PitchCase {
  int voices;
  std::uint16_t frequency;
};

class Gf1Pitch : public CardTest, public ::testing::WithParamInterface<PitchCase> {};

// One cycle of a sine in 64 bytes, looped: the tone is inc * F / 512 / 64.
TEST_P(Gf1Pitch, PlaysAtTheRateTheFrequencyControlGives) {
  const PitchCase c = GetParam();
  initialise(c.voices);
  std::vector<std::uint8_t> cycle;
  for (int i = 0; i <= 64; ++i) {
    cycle.push_back(static_cast<std::uint8_t>(
        std::lround(100 * std::sin(2 * std::numbers::pi * (i % 64) / 64.0))));
  }
  poke(0x1000, cycle);
  startVoice(3, 0x1000, 0x1040, 0x1000, loopForward, c.frequency);
  const double rate = card().outputRateHz();
  const Stereo out = listen(static_cast<std::int64_t>(2 * rate));
  const double expected = (c.frequency >> 1) * rate / 512 / 64;
  EXPECT_NEAR(measuredHz(out.left, rate) / expected, 1.0, 0.001) << expected;
}

INSTANTIATE_TEST_SUITE_P(Voices, Gf1Pitch,
                         ::testing::Values(PitchCase{14, 0x00C2}, PitchCase{32, 0x00C2},
                                           PitchCase{14, 0x1A35}, PitchCase{32, 0x1A35}));

TEST_F(Gf1Test, BidirectionalLoopPlaysForwardAndBack) {
  initialise();
  std::vector<std::uint8_t> ramp;
  for (int i = 0; i <= 10; ++i) ramp.push_back(static_cast<std::uint8_t>(10 * i));
  poke(0x2000, ramp);
  startVoice(0, 0x2000, 0x200A, 0x2000, loopBidirectional, oneSamplePerFrame);
  const Stereo out = listen(45);
  for (int i = 0; i < 45; ++i) {
    const int phase = i % 20;
    const int byte = 10 * (phase <= 10 ? phase : 20 - phase);
    EXPECT_NEAR(out.left[static_cast<std::size_t>(i)], level(byte, 0xFFF), 1.0) << i;
  }
  selectVoice(0);
  EXPECT_EQ(read8(0x80) & 0x40, 0);  // on the way up since frame 40
  listen(10);
  EXPECT_EQ(read8(0x80) & 0x40, 0x40);  // and down since frame 50
}

TEST_F(Gf1Test, ForwardLoopCarriesTheOvershootPastTheLoopStart) {
  initialise();
  poke(0x3000, {0, 10, 20, 30, 40, 0});
  // One and a half samples a frame over the four-sample loop 0..4.
  startVoice(0, 0x3000, 0x3004, 0x3000, loopForward, 0x0600);
  const Stereo out = listen(6);
  const double expected[] = {0, 15, 30, 5, 20, 35};  // positions 0, 1.5, 3, 0.5, 2, 3.5
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out.left[i], level(1, 0xFFF) * expected[i], 1.0) << i;
}

TEST_F(Gf1Test, VoiceWithoutLoopStopsOnItsEndByte) {
  initialise();
  // A 4-byte sample and its fix-up byte, a copy of the last sample.
  poke(0x4000, {10, 20, 30, 40, 40, 99});
  startVoice(0, 0x4000, 0x4004, 0x4000, 0, 0x0600);
  const Stereo out = listen(10);
  const double expected[] = {10, 25, 40, 40, 40, 40, 40, 40, 40, 40};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(out.left[i], level(1, 0xFFF) * expected[i], 1.0) << i;
  selectVoice(0);
  EXPECT_EQ(read8(0x80) & 0x03, 0x01);  // stopped by the chip
  EXPECT_EQ(position(), 0x4004u << 9);
}

// While the position is in the last sample before the loop end, the chip
// blends toward the byte physically after it, whatever the loop start holds.
TEST_F(Gf1Test, InterpolationReadsTheBytePastTheLoopEnd) {
  initialise();
  for (const std::uint8_t fixUp : {0, 100}) {
    poke(0x5000, {0, 64, fixUp});
    startVoice(0, 0x5000, 0x5002, 0x5000, loopForward, 0x0200);  // half a sample a frame
    const Stereo out = listen(5);
    const double expected[] = {0, 32, 64, (64 + fixUp) / 2.0, 0};
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(out.left[i], level(1, 0xFFF) * expected[i], 1.0) << i << " " << int{fixUp};
    }
  }
}

// A 16-bit voice's addresses are word addresses within the 256 KiB bank.
TEST_F(Gf1Test, SixteenBitDataAtTheBankIsReadWhereTheTranslationSays) {
  initialise();
  std::vector<std::uint8_t> words;
  for (int i = 0; i < 8; ++i) {
    const auto w = static_cast<std::uint16_t>(1000 * (i + 1));
    words.push_back(static_cast<std::uint8_t>(w));
    words.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  poke(0x40000, words);
  startVoice(0, 0x40000, 0x40006, 0x40000, wide, oneSamplePerFrame);
  selectVoice(0);
  EXPECT_EQ(read16(0x8A), 0x800);
  EXPECT_EQ(read16(0x8B), 0);
  const Stereo out = listen(9);
  for (int i = 0; i < 9; ++i) {
    const double word = 1000.0 * (std::min(i, 6) + 1);  // stops on word 6
    EXPECT_NEAR(out.left[i], word * 511 / 512, 1.0) << i;
  }
  // Word 0x40003 of the voice is byte 0x40006 of memory: word number 3.
  startVoice(0, 0x40003, 0x40007, 0x40003, wide, 0);
  EXPECT_NEAR(listen(1).left[0], 4000.0 * 511 / 512, 1.0);
  // Only 17 bits double: word 0x20001 is byte 2 of bank 0, not of bank 1.
  poke(0x00002, {0x10, 0x27});  // 10000
  startVoice(0, 0x20001, 0x20004, 0x20001, wide, 0);
  EXPECT_NEAR(listen(1).left[0], 10000.0 * 511 / 512, 1.0);
}

struct RampCase {
  std::uint8_t rate;
  int steps, framesPerStep;
};

// From the player's floor (0x400) to full (0xFF0): ceil(3056 / k) steps, one
// every 1 or 8 frames by the rate's top bits.
TEST_F(Gf1Test, RampFromTheFloorToFullTakesTheFramesItsRateGives) {
  initialise();
  poke(0x6000, repeated(127, 40));
  for (const RampCase c : {RampCase{0x1F, 99, 1}, RampCase{0x3F, 49, 1}, RampCase{0x5F, 99, 8}}) {
    startVoice(0, 0x6000, 0x6020, 0x6000, loopForward, 0, 0, 0x4000);
    write8(0x06, c.rate);
    write8(0x07, 0x40);
    write8(0x08, 0xFF);
    write8(0x0D, 0x00);
    std::vector<int> changes;  // frames after which the volume had moved
    std::vector<std::int16_t> heard;
    std::uint16_t volume = 0x4000;
    for (int frame = 0; frame < c.steps * c.framesPerStep + 20; ++frame) {
      heard.push_back(listen(1).left[0]);
      const std::uint16_t now = read16(0x89);
      if (now != volume) changes.push_back(frame);
      volume = now;
    }
    ASSERT_EQ(changes.size(), static_cast<std::size_t>(c.steps)) << int{c.rate};
    EXPECT_EQ(changes.back() - changes.front(), (c.steps - 1) * c.framesPerStep);
    if (c.framesPerStep == 1) {
      EXPECT_EQ(changes.front(), 0);
    }
    EXPECT_EQ(volume, 0xFF00);     // exactly the end, not past it
    EXPECT_EQ(read8(0x8D), 0x01);  // the ramp has stopped itself
    for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_GE(heard[i], heard[i - 1]);
    EXPECT_NEAR(heard.back(), level(127, 0xFF0), 1.0);
  }
}

TEST_F(Gf1Test, RampDownStopsExactlyOnItsStart) {
  initialise();
  poke(0x6000, repeated(127, 40));
  startVoice(0, 0x6000, 0x6020, 0x6000, loopForward, 0, 0, 0xF7F0);
  write8(0x06, 0x3F);
  write8(0x07, 0x40);
  write8(0x08, 0xF7);
  write8(0x0D, 0x40);
  listen(100);
  EXPECT_EQ(read16(0x89), 0x4000);
  EXPECT_EQ(read8(0x8D), 0x41);
}

TEST_F(Gf1Test, VolumeCurveRisesAndDoublesPerExponentStep) {
  initialise();
  poke(0x6000, repeated(127, 40));
  startVoice(0, 0x6000, 0x6020, 0x6000, loopForward, 0, 0, 0);
  std::vector<double> levels;
  for (int v = 0; v < 4096; ++v) {
    write16(0x09, static_cast<std::uint16_t>(v << 4));
    levels.push_back(listen(1).left[0]);
  }
  for (int v = 1; v < 4096; ++v) EXPECT_GE(levels[v], levels[v - 1]) << v;
  for (int v = 0x800; v + 256 < 4096; v += 37)
    EXPECT_NEAR(levels[v + 256], 2 * levels[v], 1.5) << v;
  EXPECT_NEAR(levels[0xFFF], 127 * 256 * 511.0 / 512, 1.0);
  EXPECT_NEAR(levels[0xF00], 127 * 256 / 2.0, 1.0);
}

TEST_F(Gf1Test, PanZeroIsLeftOnlyAndFifteenRightOnly) {
  initialise();
  poke(0x6000, repeated(100, 40));
  const double full = level(100, 0xFFF);
  std::vector<double> left, right;
  for (int p = 0; p < 16; ++p) {
    startVoice(0, 0x6000, 0x6020, 0x6000, loopForward, 0, static_cast<std::uint8_t>(p));
    const Stereo out = listen(1);
    left.push_back(out.left[0]);
    right.push_back(out.right[0]);
  }
  EXPECT_NEAR(left[0], full, 1.0);
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(left[15], 0);
  EXPECT_NEAR(right[15], full, 1.0);
  // Constant power within the half decibel the chip's curve leaves: the
  // conventional centre 7 is about 0.730 / 0.683.
  EXPECT_NEAR(left[7] / full, std::sqrt(8.0 / 15), 0.05);
  EXPECT_NEAR(right[7] / full, std::sqrt(7.0 / 15), 0.05);
  for (int p = 1; p < 16; ++p) {
    EXPECT_LT(left[p], left[p - 1]);
    EXPECT_GT(right[p], right[p - 1]);
  }
}

TEST_F(Gf1Test, MixSaturatesInsteadOfWrapping) {
  initialise();
  poke(0x6000, repeated(127, 40));
  poke(0x7000, repeated(0x80, 40));
  for (int v = 0; v < 3; ++v) startVoice(v, 0x6000, 0x6020, 0x6000, loopForward, 0, 0);
  for (int v = 3; v < 6; ++v) startVoice(v, 0x7000, 0x7020, 0x7000, loopForward, 0, 15);
  const Stereo out = listen(2);
  EXPECT_EQ(out.left[1], 32767);
  EXPECT_EQ(out.right[1], -32768);
}

// A voice stopped on a non-zero byte holds the chip's sum off zero; the line
// output lets it fall to silence within a second. A gain scales the sum
// before it saturates.
TEST_F(Gf1Test, LineOutputBlocksALastingOffsetAndAGainScalesTheSum) {
  initialise();
  poke(0x4000, {10, 20, 30, 40, 40, 99});
  const double start = level(1, 0xFFF) * 10, held = level(1, 0xFFF) * 40;
  struct Case {
    Gf1Sound sound;
    double first, last;
  };
  for (const Case c : {Case{{false, 1}, start, 0}, Case{{true, 0.5}, start / 2, held / 2},
                       Case{{true, 4}, start * 4, 32767}}) {
    card().setSound(c.sound);
    startVoice(0, 0x4000, 0x4004, 0x4000, 0, 0x0600);
    const Stereo out = listen(static_cast<std::int64_t>(card().outputRateHz()));
    EXPECT_NEAR(out.left.front(), c.first, 2) << c.sound.rawSum << " " << c.sound.gain;
    EXPECT_NEAR(out.left.back(), c.last, 1) << c.sound.rawSum << " " << c.sound.gain;
  }
}

TEST_F(Gf1Test, LineOutMuteAndDacGateTheOutputOnly) {
  poke(0x6000, repeated(100, 40));
  // Out of reset with the DAC on, but the card comes up with line out off.
  write8(0x4C, 1);
  write8(0x4C, 7);
  startVoice(0, 0x6000, 0x6020, 0x6000, loopForward, 0);
  EXPECT_EQ(listen(4).left, std::vector<std::int16_t>(4, 0));
  struct Case {
    std::uint8_t mix, reset;
    bool sound;
  };
  for (const Case c :
       {Case{0x08, 7, true}, Case{0x0A, 7, false}, Case{0x09, 5, false}, Case{0x09, 7, true}}) {
    out8(0x000, c.mix);
    write8(0x4C, c.reset);
    const Stereo out = listen(4);
    EXPECT_EQ(out.left[3] != 0, c.sound) << int{c.mix} << " " << int{c.reset};
  }
}

TEST_F(Gf1Test, LiveRegistersReadTheStateOfNow) {
  initialise();
  poke(0x6000, repeated(1, 0x200));
  startVoice(0, 0x6000, 0x6100, 0x6000, loopForward, 0x0300);  // 0.75 samples a frame
  listen(100);
  selectVoice(0);
  EXPECT_EQ(position(), (0x6000u << 9) + 100 * 0x180);
  EXPECT_EQ(read16(0x81), 0x0300);
  EXPECT_EQ(read8(0x8C), 0);
  EXPECT_EQ(read16(0x89), 0xFFF0);
}

// With no sink (another card mixes the sound) the card still keeps its
// voices' positions, also for a voice that stood still and is started again.
TEST_F(Gf1Test, UnheardVoicesKeepMovingAfterStandingStill) {
  initialise();
  poke(0x6000, repeated(1, 0x200));
  card().setAudioSink(nullptr);
  startVoice(0, 0x6000, 0x6100, 0x6000, loopForward, 0x0300);
  advanceToFrame(card().frameCount() + 40);
  selectVoice(0);
  write8(0x00, loopForward | 0x01);  // stopped where it stands
  const std::uint32_t stoppedAt = position();
  advanceToFrame(card().frameCount() + 40);
  selectVoice(0);
  EXPECT_EQ(position(), stoppedAt);
  write8(0x00, loopForward);
  advanceToFrame(card().frameCount() + 40);
  selectVoice(0);
  EXPECT_EQ(position(), stoppedAt + 40 * 0x180);
}

TEST_F(Gf1Test, DataPortsCarryWordsBytePairsAndHighBytes) {
  initialise();
  selectVoice(2);
  out8(0x103, 0x07);
  machine().out16(cardBase + 0x104, 0x5A00);  // an 8-bit register takes the high byte
  EXPECT_EQ(read8(0x87), 0x5A);
  out8(0x103, 0x01);
  out8(0x104, 0x34);  // latched until Data High completes it
  EXPECT_EQ(read16(0x81), 0);
  out8(0x103, 0x01);
  out8(0x105, 0x12);
  EXPECT_EQ(read16(0x81), 0x1234);
  // A word to Voice Select is two byte cycles: voice, then register.
  machine().out16(cardBase + 0x102, 0x0C05);
  out8(0x105, 9);
  selectVoice(5);
  EXPECT_EQ(read8(0x8C), 9);
  EXPECT_EQ(in8(0x102), 5);
  EXPECT_EQ(in8(0x103), 0x8C);
}

TEST_F(Gf1Test, ResetNeedsASecondWriteForDacAndInterrupts) {
  initialise();
  write8(0x4C, 0);
  write8(0x4C, 7);
  EXPECT_EQ(read8(0x4C), 1);
  write8(0x4C, 7);
  EXPECT_EQ(read8(0x4C), 7);
  selectVoice(9);
  EXPECT_EQ(read8(0x80), 3);
  EXPECT_EQ(read8(0x8D), 3);
  EXPECT_EQ(read8(0x8C), 7);
  EXPECT_EQ(read8(0x8E), 0xCD);
}

TEST_F(Gf1Test, DramPeekAndPokeAndMissingBanks) {
  initialise();
  poke(0xFFFFF, {0xA5});
  poke(0x12345, {0x5A});
  EXPECT_EQ(peek(0xFFFFF), 0xA5);
  EXPECT_EQ(peek(0x12345), 0x5A);
  EXPECT_EQ(read8(0x44), 0x01);

  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  config.cardMemoryBytes = 256 * 1024;
  Machine small(config);
  const auto poke1 = [&](std::uint32_t at, std::uint8_t v) {
    small.out8(cardBase + 0x103, 0x43);
    small.out16(cardBase + 0x104, static_cast<std::uint16_t>(at));
    small.out8(cardBase + 0x103, 0x44);
    small.out8(cardBase + 0x105, static_cast<std::uint8_t>(at >> 16));
    if (v) small.out8(cardBase + 0x107, v);
    return small.in8(cardBase + 0x107);
  };
  EXPECT_EQ(poke1(0x00000, 0x11), 0x11);
  EXPECT_EQ(poke1(0x40000, 0x22), 0);  // no second bank: lost, and not mirrored
  EXPECT_EQ(poke1(0x00000, 0), 0x11);
}

// --- interrupts ---------------------------------------------------------------

struct Interrupts {
  int count = 0;
  std::vector<Time> times;
  std::vector<std::int64_t> frames;  // the card's frames made by then
  std::vector<std::uint8_t> status, sources;
};
Interrupts* seen = nullptr;

int strays = 0;
std::uint8_t timerEnables = 4;  // what the handler writes back to Timer Control

// The player's acknowledgement: status, timer control off and on, IRQ source, EOIs.
void acknowledgeCard() {
  pc::outPort8(cardBase + 0x103, 0x45);
  pc::outPort8(cardBase + 0x105, 0);
  pc::outPort8(cardBase + 0x105, timerEnables);
  for (;;) {
    pc::outPort8(cardBase + 0x103, 0x8F);
    const std::uint8_t source = pc::inPort8(cardBase + 0x105);
    if ((source & 0xC0) == 0xC0) break;
    if (seen) seen->sources.push_back(source);
  }
  pc::outPort8(0xA0, 0x20);
  pc::outPort8(0x20, 0x20);
}

void cardInterrupt() {
  ++seen->count;
  seen->times.push_back(pc::machine().clock().now());
  seen->frames.push_back(pc::machine().gf1().frameCount());
  seen->status.push_back(pc::inPort8(cardBase + 6));
  acknowledgeCard();
}

void strayInterrupt() {
  ++strays;
  acknowledgeCard();
}

class Gf1Interrupts : public CardTest {
 protected:
  Gf1Interrupts() {
    seen = &interrupts;
    timerEnables = 4;
  }
  ~Gf1Interrupts() override { seen = nullptr; }
  void openIrq(int irq) {
    machine().cpu().setVector(static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x68 + irq),
                              cardInterrupt);
    machine().out8(0x21, static_cast<std::uint8_t>(machine().in8(0x21) & ~(1 << irq)));
  }
  void startTimer1(std::uint8_t count) {
    write8(0x46, count);
    write8(0x45, 4);
    out8(0x008, 4);
    out8(0x009, 1);
  }
  Interrupts interrupts;
};

TEST_F(Gf1Interrupts, Timer1WithCountF6Interrupts1250TimesASecond) {
  initialise();
  openIrq(5);
  startTimer1(0xF6);
  const Time start = machine().clock().now();
  machine().advanceTo(start + psPerSecond);
  EXPECT_EQ(interrupts.count, 1250);
  EXPECT_EQ(interrupts.times.front() - start, 800 * psPerMicrosecond);
  EXPECT_EQ(interrupts.status.front(), 0x04);
  EXPECT_TRUE(interrupts.sources.empty());
  EXPECT_EQ(in8(0x008), 0xC0);  // timer 1 expired
  out8(0x008, 4);
  out8(0x009, 0x81);  // clear the flags
  EXPECT_EQ(in8(0x008), 0x00);
}

TEST_F(Gf1Interrupts, Timer2CountsInSteps320UsAndStopsWhenCleared) {
  initialise();
  openIrq(5);
  write8(0x47, 0x00);
  timerEnables = 8;
  write8(0x45, 8);
  out8(0x008, 4);
  out8(0x009, 2);
  const Time start = machine().clock().now();
  machine().advanceTo(start + psPerSecond);
  EXPECT_EQ(interrupts.count, 12);  // 81.92 ms
  EXPECT_EQ(interrupts.status.front(), 0x08);
  out8(0x008, 4);
  out8(0x009, 0);
  machine().advanceTo(start + 2 * psPerSecond);
  EXPECT_EQ(interrupts.count, 12);
}

TEST_F(Gf1Interrupts, TimerInterruptLandsOnItsExactFrame) {
  initialise();
  poke(0x6000, repeated(100, 40));
  startVoice(0, 0x6000, 0x6020, 0x6000, loopForward, 0);
  listen(7);
  // The interrupt silences the voice; the frames from its moment on are silent.
  machine().cpu().setVector(0x0D, [] {
    pc::outPort8(cardBase + 0x102, 0);
    pc::outPort8(cardBase + 0x103, 0x09);
    pc::outPort16(cardBase + 0x104, 0);
    pc::outPort8(cardBase + 0x103, 0x45);
    pc::outPort8(cardBase + 0x105, 0);
    pc::outPort8(0x20, 0x20);
  });
  machine().out8(0x21, machine().in8(0x21) & ~0x20);
  const Time start = machine().clock().now();
  const std::int64_t first = card().frameCount();
  startTimer1(0xF6);
  const Stereo out = listen(60);
  const Time at = start + 800 * psPerMicrosecond;
  std::int64_t silentFrom = first;
  while (card().frameTime(silentFrom) < at) ++silentFrom;
  for (std::int64_t f = first; f < first + 60; ++f) {
    EXPECT_EQ(out.left[static_cast<std::size_t>(f - first)] == 0, f >= silentFrom) << f;
  }
}

TEST_F(Gf1Interrupts, WavetableInterruptArrivesAtTheFrameThatEndsTheSample) {
  poke(0x6000, repeated(10, 120));
  for (const int voices : {14, 32}) {
    initialise(voices);
    openIrq(5);
    interrupts = {};
    listen(3);
    const std::int64_t first = card().frameCount();
    startVoice(4, 0x6000, 0x6064, 0x6000, waveIrq, oneSamplePerFrame);
    listen(300);
    ASSERT_EQ(interrupts.count, 1) << voices;  // a stopped voice does not ask again
    // Frame first + 99 moves the position onto the end byte.
    EXPECT_EQ(interrupts.frames[0], first + 100);
    EXPECT_EQ(interrupts.times[0], card().frameTime(first + 100));
    EXPECT_EQ(interrupts.status[0], 0x20);
    EXPECT_EQ(interrupts.sources, (std::vector<std::uint8_t>{0x64}));  // voice 4, wavetable
  }
}

TEST_F(Gf1Interrupts, LoopingRampRaisesARequestAtEachEnd) {
  initialise();
  openIrq(5);
  poke(0x6000, repeated(10, 40));
  startVoice(1, 0x6000, 0x6020, 0x6000, loopForward, 0, 0, 0x4000);
  write8(0x06, 0x20);
  write8(0x07, 0x40);
  write8(0x08, 0xC0);
  const std::int64_t first = card().frameCount();
  write8(0x0D, 0x38);  // bidirectional loop, interrupt at each end
  listen(400);
  // 0x400 to 0xC00 in steps of 32: 64 frames each way.
  ASSERT_EQ(interrupts.count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(interrupts.frames[i], first + 64 * (i + 1));
  EXPECT_EQ(interrupts.sources.front(), 0xA1);  // voice 1, ramp
  EXPECT_EQ(interrupts.status.front(), 0x40);
}

TEST_F(Gf1Interrupts, LatchesChooseTheLineAndListenOnlyAfterMixControl) {
  initialise();
  openIrq(7);
  machine().cpu().setVector(0x0D, strayInterrupt);
  machine().out8(0x21, machine().in8(0x21) & ~0x20);
  strays = 0;
  out8(0x000, 0x49);
  out8(0x00B, 4);  // IRQ 7
  selectVoice(0);
  out8(0x00B, 2);  // not right after Mix Control: ignored
  out8(0x00F, 5);
  out8(0x000, 0x49);
  out8(0x00B, 2);  // Register Control not 0: ignored
  out8(0x00F, 0);
  startTimer1(0xFF);
  machine().advanceTo(machine().clock().now() + 100 * psPerMicrosecond);
  EXPECT_EQ(interrupts.count, 1);
  EXPECT_EQ(strays, 0);
  // Latches off: the line floats, nothing arrives.
  out8(0x000, 0x01);
  machine().advanceTo(machine().clock().now() + 1000 * psPerMicrosecond);
  EXPECT_EQ(interrupts.count, 1);
  EXPECT_EQ(strays, 0);
}

}  // namespace
}  // namespace platform::test
