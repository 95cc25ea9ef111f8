// The card against a plain account of the chip's rules, one frame at a time:
// whatever runs of frames the card mixes together, its output, positions,
// volumes and interrupt requests must be exactly what the rules give, frame
// for frame. Random voice programs exercise loops, both directions, 16-bit
// data, the top of memory, ramps with every divider, and writes that land at
// any frame.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/card_fixture.h"

namespace platform::test {
namespace {

constexpr std::uint32_t mask29 = (1u << 29) - 1;

struct ModelVoice {
  std::uint8_t control = 3, volumeControl = 3;
  std::uint32_t increment = 0, start = 0, end = 0, position = 0;
  std::uint8_t rate = 0, low = 0, high = 0, pan = 7;
  int volume = 0;
  bool wavePending = false, rampPending = false;
};

class Model {
 public:
  std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(1u << 20);
  std::array<ModelVoice, 32> voices;
  int active = 14;
  std::int64_t frame = 0;
  bool muted = false;

  // One output frame: every active voice sounds, then moves, then ramps.
  std::pair<std::int16_t, std::int16_t> next() {
    std::int64_t left = 0, right = 0;
    for (int k = 0; k < active; ++k) {
      ModelVoice& v = voices[static_cast<std::size_t>(k)];
      const std::int64_t s = sample(v);
      left += s * gain(v.volume, attenuation(v.pan));
      right += s * gain(v.volume, attenuation(15 - v.pan));
      if (!(v.control & 3)) move(v);
      const std::int64_t divider = std::int64_t{1} << (3 * (v.rate >> 6));
      if (!(v.volumeControl & 3) && frame % divider == 0) ramp(v);
    }
    ++frame;
    if (muted) return {0, 0};
    return {saturate(left), saturate(right)};
  }

 private:
  static int attenuation(int pan) {
    static constexpr int table[16] = {0,   13,  26,  41,  57,  75,  94,  116,
                                      141, 169, 203, 244, 297, 372, 500, -1};
    return table[pan];
  }
  static std::int64_t gain(int volume, int att) {
    if (att < 0 || volume < att) return 0;
    const int v = volume - att;
    return std::int64_t{256 + (v & 255)} << (v >> 8);
  }
  static std::int16_t saturate(std::int64_t sum) {
    return static_cast<std::int16_t>(
        std::clamp<std::int64_t>((sum + (1 << 23)) >> 24, -32768, 32767));
  }
  int word(std::uint32_t address) const {
    const std::uint32_t at = (address & 0xC0000) | ((address & 0x1FFFF) << 1);
    return static_cast<std::int16_t>(ram[at] | (ram[at + 1] << 8));
  }
  int sample(const ModelVoice& v) const {
    const std::uint32_t a = v.position >> 9, b = (a + 1) & 0xFFFFF;
    const bool wide = v.control & 4;
    const int s0 = wide ? word(a) : static_cast<std::int8_t>(ram[a]) * 256;
    const int s1 = wide ? word(b) : static_cast<std::int8_t>(ram[b]) * 256;
    return s0 + (((s1 - s0) * static_cast<int>(v.position & 511)) >> 9);
  }
  static void move(ModelVoice& v) {
    bool up = !(v.control & 0x40);
    const std::uint32_t p = (up ? v.position + v.increment : v.position - v.increment) & mask29;
    v.position = p;
    if (up ? p < v.end : p > v.start) return;
    const std::uint32_t over = up ? p - v.end : v.start - p;
    if (v.control & 0x20) v.wavePending = true;
    if (v.control & 0x08) {
      if (v.control & 0x10) {
        v.control ^= 0x40;
        up = !up;
      }
      v.position = (up ? v.start + over : v.end - over) & mask29;
    } else if (!(v.volumeControl & 0x04)) {
      v.control |= 1;
      v.position = up ? v.end : v.start;
    }
  }
  static void ramp(ModelVoice& v) {
    bool up = !(v.volumeControl & 0x40);
    const int k = v.rate & 0x3F, lo = v.low << 4, hi = v.high << 4;
    v.volume += up ? k : -k;
    if (up ? v.volume >= hi : v.volume <= lo) {
      const int over = up ? v.volume - hi : lo - v.volume;
      if (v.volumeControl & 0x20) v.rampPending = true;
      if (v.volumeControl & 0x08) {
        if (v.volumeControl & 0x10) {
          v.volumeControl ^= 0x40;
          up = !up;
        }
        v.volume = up ? lo + over : hi - over;
      } else {
        v.volumeControl |= 1;
        v.volume = up ? hi : lo;
      }
    }
    v.volume = std::clamp(v.volume, 0, 4095);
  }
};

class Gf1Model : public CardTest {
 protected:
  // Register writes on the card and the same change in the model.
  void control(int voice, std::uint8_t value) {
    controlRegister(voice, 0x00, value, &ModelVoice::control, &ModelVoice::wavePending);
  }
  void volumeControl(int voice, std::uint8_t value) {
    controlRegister(voice, 0x0D, value, &ModelVoice::volumeControl, &ModelVoice::rampPending);
  }
  // Bit 7 written 0 clears the request; written 1 with the enable bit forces one.
  void controlRegister(int voice, std::uint8_t reg, std::uint8_t value,
                       std::uint8_t ModelVoice::*bits, bool ModelVoice::*pending) {
    selectVoice(voice);
    write8(reg, value);
    ModelVoice& v = model_.voices[static_cast<std::size_t>(voice)];
    v.*bits = value & 0x7F;
    if (!(value & 0x80)) v.*pending = false;
    if ((value & 0xA0) == 0xA0) v.*pending = true;
  }
  void location(int voice, std::uint8_t high, std::uint32_t value) {
    selectVoice(voice);
    write16(high, static_cast<std::uint16_t>(value >> 16));
    write16(static_cast<std::uint8_t>(high + 1), static_cast<std::uint16_t>(value));
    ModelVoice& v = model_.voices[static_cast<std::size_t>(voice)];
    (high == 0x02   ? v.start
     : high == 0x04 ? v.end
                    : v.position) = value & mask29 & (high == 0x0A ? ~0u : ~0x1Fu);
  }
  void frequency(int voice, std::uint16_t value) {
    selectVoice(voice);
    write16(0x01, value);
    model_.voices[static_cast<std::size_t>(voice)].increment = value >> 1;
  }
  void volume(int voice, int index) {
    selectVoice(voice);
    write16(0x09, static_cast<std::uint16_t>(index << 4));
    model_.voices[static_cast<std::size_t>(voice)].volume = index;
  }
  void ramp(int voice, std::uint8_t rate, std::uint8_t low, std::uint8_t high) {
    selectVoice(voice);
    write8(0x06, rate);
    write8(0x07, low);
    write8(0x08, high);
    ModelVoice& v = model_.voices[static_cast<std::size_t>(voice)];
    v.rate = rate;
    v.low = low;
    v.high = high;
  }
  void pan(int voice, std::uint8_t value) {
    selectVoice(voice);
    write8(0x0C, value);
    model_.voices[static_cast<std::size_t>(voice)].pan = value;
  }

  // Random values that make boundaries, wraps and limits come often.
  std::uint32_t boundary() {
    switch (pick(4)) {
      case 0:
        return (0x1000u << 9) + pick(0x2000u << 9);  // a short stretch of memory
      case 1:
        return pick(0x800);  // near 0, below which positions wrap
      case 2:
        return (0xFFF00u << 9) + pick(0x100u << 9);  // near the top
      default:
        return (0x40000u << 9) + pick(0x800u << 9);  // 16-bit data in bank 1
    }
  }
  std::uint16_t anyFrequency() {
    static constexpr std::uint16_t choices[] = {0, 2, 0x00C2, 0x0400, 0x0401, 0x1A35, 0xFFFE};
    return pick(3) == 0 ? static_cast<std::uint16_t>(pick(0x10000))
                        : choices[pick(std::size(choices))];
  }
  void program(int voice) {
    location(voice, 0x02, boundary());
    location(voice, 0x04, boundary());
    location(voice, 0x0A, pick(2) ? boundary() : model_.voices[voice].start + pick(0x4000));
    frequency(voice, anyFrequency());
    volume(voice, static_cast<int>(pick(4096)));
    pan(voice, static_cast<std::uint8_t>(pick(16)));
    const std::uint8_t low = static_cast<std::uint8_t>(pick(256));
    ramp(voice, static_cast<std::uint8_t>(pick(256)), low,
         static_cast<std::uint8_t>(low + pick(256 - low)));
    static constexpr std::uint8_t controls[] = {0x00, 0x08, 0x18, 0x48, 0x58, 0x40, 0x04,
                                                0x0C, 0x1C, 0x28, 0x03, 0x01, 0x20, 0x38};
    static constexpr std::uint8_t ramps[] = {0x00, 0x40, 0x08, 0x18, 0x58,
                                             0x03, 0x20, 0x38, 0x04, 0x44};
    volumeControl(voice, ramps[pick(std::size(ramps))]);
    control(voice, controls[pick(std::size(controls))]);
  }
  void change(int voice) {
    switch (pick(8)) {
      case 0:
        program(voice);
        break;
      case 1:
        frequency(voice, anyFrequency());
        break;
      case 2:
        volume(voice, static_cast<int>(pick(4096)));
        break;
      case 3:
        pan(voice, static_cast<std::uint8_t>(pick(16)));
        break;
      case 4:
        location(voice, 0x0A, boundary());
        break;
      case 5: {  // a byte of memory, also under a voice that sits still
        const std::uint32_t at =
            std::array{0x0u, 0x1000u, 0x40000u, 0xFD000u}[pick(4)] + pick(0x3000);
        const auto byte = static_cast<std::uint8_t>(pick(256));
        poke(at, {byte});
        model_.ram[at] = byte;
        break;
      }
      case 6:
        if (pick(4) == 0) {  // another voice count, and with it another rate
          model_.active = 14 + static_cast<int>(pick(19));
          write8(0x0E, static_cast<std::uint8_t>((model_.active - 1) | 0xC0));
        }
        break;
      default:
        volumeControl(voice, pick(2) ? 0x03 : 0x18);
        break;
    }
  }
  std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

  // Line out off: nothing is heard, and everything moves on as before.
  void mute(bool on) {
    out8(0x000, on ? 0x0B : 0x09);
    model_.muted = on;
  }
  void listenAndCompare(std::int64_t frames, const std::string& where) {
    const Stereo heard = listen(frames);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(frames));
    for (std::int64_t f = 0; f < frames; ++f) {
      const auto [left, right] = model_.next();
      ASSERT_EQ(heard.left[static_cast<std::size_t>(f)], left) << where << " frame " << f;
      ASSERT_EQ(heard.right[static_cast<std::size_t>(f)], right) << where << " frame " << f;
    }
  }
  // The chip's reset keeps positions and volumes: every voice starts from
  // the same known state on both sides.
  void start(int voices) {
    model_ = Model{};
    initialise(voices);
    model_.active = voices;
    for (int k = 0; k < gf1Voices; ++k) {
      for (const std::uint8_t high : {0x02, 0x04, 0x0A}) location(k, high, 0);
      frequency(k, 0);
      volume(k, 0);
      ramp(k, 0, 0, 0);
    }
    model_.frame = card().frameCount();
  }

  void expectSameState(int step) {
    for (int k = 0; k < model_.active; ++k) {
      const ModelVoice& v = model_.voices[static_cast<std::size_t>(k)];
      selectVoice(k);
      ASSERT_EQ(position(), v.position) << "voice " << k << " step " << step;
      ASSERT_EQ(read16(0x89), v.volume << 4) << "voice " << k << " step " << step;
      ASSERT_EQ(read8(0x80), v.control | (v.wavePending ? 0x80 : 0)) << "voice " << k;
      ASSERT_EQ(read8(0x8D), v.volumeControl | (v.rampPending ? 0x80 : 0)) << "voice " << k;
    }
  }

  Model model_;
  std::mt19937 random_;
};

TEST_F(Gf1Model, OutputAndStateFollowTheRulesFrameByFrame) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    random_.seed(seed);
    const int voices = std::array{14, 19, 32}[seed % 3];
    start(voices);
    std::vector<std::uint8_t> bytes(0x3000);
    for (const std::uint32_t at : {0x0u, 0x1000u, 0x40000u, 0xFD000u}) {
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random_());
      poke(at, bytes);
      std::copy(bytes.begin(), bytes.end(), model_.ram.begin() + at);
    }
    for (int k = 0; k < voices; ++k) program(k);
    for (int step = 0; step < 60; ++step) {
      if (step % 10 == 0) mute(step % 20 == 10);
      const std::int64_t frames = step % 7 == 0 ? 1 : 1 + pick(step % 2 ? 40 : 700);
      listenAndCompare(frames, "seed " + std::to_string(seed) + " step " + std::to_string(step));
      expectSameState(step);
      for (std::uint32_t n = pick(4); n > 0; --n) change(static_cast<int>(pick(voices)));
    }
  }
}

// A boundary or a ramp limit reached by the very last frame of what the card
// renders in one go, or by the first frame of the next.
TEST_F(Gf1Model, LimitsOnTheLastAndFirstFrameOfARender) {
  struct Case {
    std::uint8_t control, volumeControl;
    std::uint16_t frequency;
    int startVolume;
  };
  const Case cases[] = {
      {0x00, 0x03, 0x0400, 0x800},  // one sample a frame, stops on the end
      {0x08, 0x03, 0x0400, 0x800},  // loops
      {0x58, 0x03, 0x0600, 0x800},  // bidirectional, going down
      {0x03, 0x00, 0x0000, 0x800},  // still, ramping up
      {0x08, 0x18, 0x0400, 0x800},  // looping both
  };
  for (const Case& c : cases) {
    for (const std::int64_t first : {9, 10, 11}) {
      start(14);
      std::vector<std::uint8_t> bytes(64);
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
      poke(0x2000, bytes);
      std::copy(bytes.begin(), bytes.end(), model_.ram.begin() + 0x2000);
      location(0, 0x02, 0x2000u << 9);
      location(0, 0x04, 0x200Au << 9);  // ten samples
      location(0, 0x0A, (c.control & 0x40) ? 0x200Au << 9 : 0x2000u << 9);
      frequency(0, c.frequency);
      volume(0, c.startVolume);
      ramp(0, 0x10, 0x80, 0x8A);  // 0x800 to 0x8A0 in ten steps of 16
      volumeControl(0, c.volumeControl);
      control(0, c.control);
      const std::string where =
          "control " + std::to_string(c.control) + " first " + std::to_string(first);
      listenAndCompare(first, where);
      listenAndCompare(first, where);
      listenAndCompare(6, where);
      expectSameState(0);
    }
  }
}

// Voices at the top of memory: the byte after the last one is byte 0, and a
// position pushed past 2^29 wraps round to the bottom. Also loops shorter
// than one move, and positions already past the end.
TEST_F(Gf1Model, TopOfMemoryAndOddLoops) {
  struct Case {
    std::uint8_t control;
    std::uint32_t start, end, position;
    std::uint16_t frequency;
  };
  constexpr std::uint32_t top = 0xFFFFFu << 9;
  const Case cases[] = {
      // Up through the last byte, whose next byte is byte 0, to the end.
      {0x00, 0x1000u << 9, mask29 & ~0x1Fu, top - 3000, 0x0201},
      // Loops shorter than a move: past the end and back, near the top.
      {0x08, top - 0x4000, top + 480, top - 0x3000, 0xFFFE},
      {0x08, top - 0x200000, top - 0x100000, top - 0x80000, 0xFFFE},
      // Past the end so far that a move wraps round 2^29 to the bottom.
      {0x08, 0x1FFF7DE0 - 0x4000, 0x1FFF7DE0, 0x1FFF7DE0 - 0x4000, 0xFFFE},
      // Past the end into the last byte.
      {0x08, 0x1FFFFD80 - 64, 0x1FFFFD80, 0x1FFFFD80 - 64, 400},
      // Starting far past the end, at the bottom and at the very top.
      {0x08, 0x2000u << 9, 0x2010u << 9, 0x3000u << 9, 0x0C01},
      {0x08, 0x2000u << 9, 0x2010u << 9, mask29 - 100, 0x0C01},
      // One byte, crossed every frame.
      {0x08, 0x2000u << 9, 0x2001u << 9, 0x2000u << 9, 0x7FF},
  };
  for (const Case& c : cases) {
    start(14);
    std::vector<std::uint8_t> bytes(0x5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
    for (const std::uint32_t at : {0x0u, 0xFB000u}) {
      poke(at, bytes);
      std::copy(bytes.begin(), bytes.end(), model_.ram.begin() + at);
    }
    location(0, 0x02, c.start);
    location(0, 0x04, c.end);
    location(0, 0x0A, c.position);
    frequency(0, c.frequency);
    volume(0, 0xF00);
    control(0, c.control);
    const std::string where = "start " + std::to_string(c.start);
    for (const std::int64_t frames : {37, 1, 300, 5}) listenAndCompare(frames, where);
    expectSameState(0);
  }
}

// A voice sitting still sounds the bytes under it; when they change, by a
// poke or by DMA, so does the sound.
TEST_F(Gf1Model, StillVoiceHearsItsBytesChange) {
  start(14);
  poke(0x3000, {40, 80});
  std::copy_n(std::array<std::uint8_t, 2>{40, 80}.begin(), 2, model_.ram.begin() + 0x3000);
  location(0, 0x0A, (0x3000u << 9) | 256);
  volume(0, 0xF00);
  listenAndCompare(20, "at rest");
  poke(0x3001, {120});
  model_.ram[0x3001] = 120;
  listenAndCompare(20, "after a poke");
  // DMA channel 1 moves two bytes from 9000:0000 to card address 3000h.
  constexpr std::uint32_t staging = 0x90000;
  machine().memory().write8(staging, 7);
  machine().memory().write8(staging + 1, 9);
  for (const auto& [port, value] :
       std::initializer_list<std::pair<std::uint16_t, std::uint8_t>>{{0x0A, 5},
                                                                     {0x0C, 0},
                                                                     {0x0B, 0x49},
                                                                     {0x02, 0},
                                                                     {0x02, 0},
                                                                     {0x03, 1},
                                                                     {0x03, 0},
                                                                     {0x83, 9},
                                                                     {0x0A, 1}}) {
    machine().out8(port, value);
  }
  write16(0x42, 0x3000 >> 4);
  write8(0x41, 0x01);
  for (int reads = 0; reads < 100 && !(machine().in8(0x08) & 0x02); ++reads) {
  }
  model_.ram[0x3000] = 7;
  model_.ram[0x3001] = 9;
  // The frames the wait passed were made before the bytes landed.
  const std::int64_t passed = card().frameCount() - model_.frame;
  for (std::int64_t f = 0; f < passed; ++f) model_.next();
  listenAndCompare(20, "after DMA");
}

}  // namespace
}  // namespace platform::test
