// The GF1's synthesiser at work: the 32 voices sounding from the card's DRAM,
// one stereo frame every N voice slots, mixed and handed to a sink.
//
// With N active voices (14..32) the chip makes one stereo frame every N voice
// slots of 32 clocks at 19.7568 MHz: 617400 / N frames a second, each frame
// on its exact place on the machine's clock. Positions are 20.9 fixed point.
// Each frame, each running voice outputs the sample at its position (blended
// with the physically next one), then moves and crosses its boundary, then
// steps its volume ramp on the frames its divider allows.
//
// The board (gf1.h) decodes the ports and registers and changes the voices
// through here; it renders up to "now" before every access that may change
// what the voices do.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/clock.h"
#include "platform/line_output.h"
#include "platform/zeroed_bytes.h"

namespace platform {

constexpr std::int64_t gf1VoiceSlotHz = 617'400;
constexpr int gf1Voices = 32;
constexpr int gf1MinActiveVoices = 14;
constexpr std::uint32_t gf1MaxMemoryBytes = 1u << 20;

constexpr std::uint32_t gf1AddressMask = gf1MaxMemoryBytes - 1;

constexpr std::uint32_t gf1VoiceBit(int index) {
  return 1u << index;
}

constexpr double gf1OutputRateHz(int activeVoices) {
  return static_cast<double>(gf1VoiceSlotHz) / activeVoices;
}

// One voice's registers as the synthesiser uses them.
struct Gf1Voice {
  // Voice Control and Volume Control share their bits' places.
  static constexpr std::uint8_t bitStopped = 0x01;
  static constexpr std::uint8_t bitStop = 0x02;
  static constexpr std::uint8_t bit16Bit = 0x04;     // Voice Control
  static constexpr std::uint8_t bitRollover = 0x04;  // Volume Control: for the wave position
  static constexpr std::uint8_t bitLoop = 0x08;
  static constexpr std::uint8_t bitBidirectional = 0x10;
  static constexpr std::uint8_t bitIrqEnable = 0x20;
  static constexpr std::uint8_t bitDecreasing = 0x40;
  static constexpr std::uint8_t bitPending = 0x80;  // read; written 0, clears the request
  static constexpr std::uint8_t panMask = 0x0F;
  // Power-on and chip reset: the voice and its ramp stopped, the pan centred.
  static constexpr std::uint8_t stoppedControl = bitStopped | bitStop;
  static constexpr std::uint8_t centrePan = 7;

  std::uint8_t control = stoppedControl;  // Voice Control bits 0-6
  std::uint16_t frequency = 0;
  std::uint32_t increment = 0;  // Frequency Control >> 1, in 1/512 sample
  std::uint32_t delta = 0;      // a frame's move: the increment, negated (mod 2^32) going down
  std::uint32_t start = 0, end = 0, position = 0;
  std::uint8_t rampRate = 0, rampStart = 0, rampEnd = 0;
  std::uint8_t volumeControl = stoppedControl;  // Volume Control bits 0-6
  int volume = 0;                               // 12-bit volume index
  std::uint8_t pan = centrePan;
  alignas(16) std::array<double, 2> gain{};   // left, right, in 2^-24
  alignas(16) std::array<double, 2> still{};  // what it adds to a frame while still

  // After a change of the increment or the direction.
  void updateDelta() { delta = (control & bitDecreasing) ? 0u - increment : increment; }
  // After a change of the volume or the pan.
  void updateGains();
};

// Which voices' wavetable and ramp interrupts are pending, one bit a voice:
// set as the voices cross their boundaries and reach their ramp limits,
// taken by the board.
struct Gf1PendingIrqs {
  std::uint32_t wave = 0, ramp = 0;
};

// What the sink hears: the board's line output (no DC), or with rawSum the
// chip's own saturated sum. `gain` scales the sum before its saturation; the
// hardware's is 1.
struct Gf1Sound {
  bool rawSum = false;
  double gain = 1;
};

class Gf1Renderer {
 public:
  // Called on the thread that made the card render, with the bus lock held.
  using AudioSink =
      std::function<void(const std::int16_t* interleaved, std::size_t frames, double rateHz)>;

  // Frames count from `start`; DRAM beyond `memoryBytes` (whole 256 KiB
  // banks) is not fitted.
  Gf1Renderer(Time start, std::uint32_t memoryBytes);

  // DRAM cleared and every voice register at its power-on value.
  void powerOn();
  // What the Reset register's bit 0 does to the voices: stopped, centred, no
  // interrupt pending, 14 voices. DRAM, positions and volumes stay.
  void chipReset();
  // Whether the chip runs (Reset bit 0), and whether its sound reaches the
  // line out (the DAC on, the line out not muted).
  void setOutput(bool running, bool audible) {
    running_ = running;
    audible_ = audible;
  }

  const Gf1Voice& voice(int index) const { return voices_[static_cast<std::size_t>(index)]; }
  // The voice for a register write: it no longer counts as known still.
  Gf1Voice& voiceToChange(int index) {
    idleKnown_ &= ~gf1VoiceBit(index);
    if (stillKnown_ & gf1VoiceBit(index)) forgetStill(index);
    return voices_[static_cast<std::size_t>(index)];
  }
  Gf1PendingIrqs& pendingIrqs() { return pending_; }
  const Gf1PendingIrqs& pendingIrqs() const { return pending_; }

  void setActiveVoices(int voices);
  int activeVoices() const { return activeVoices_.load(std::memory_order_relaxed); }
  // The voices that sound, one bit a voice.
  std::uint32_t activeMask() const { return activeMask_; }
  double outputRateHz() const { return gf1OutputRateHz(activeVoices()); }

  std::span<const std::uint8_t> memory() const { return dram_.view(); }
  std::uint8_t readDram(std::uint32_t address) const {
    return address < fittedBytes_ ? dram_[address] : 0;
  }
  // A byte beyond the fitted DRAM is lost; any write forgets the still voices.
  void writeDram(std::uint32_t address, std::uint8_t value) {
    if (address < fittedBytes_) dram_[address] = value;
    dramWritten_ = true;
    forgetAllStill();
  }

  // Renders every frame that begins before t. Called on every port access:
  // a time whose frame has begun already is answered by one comparison.
  void renderTo(Time t) {
    if (t > nextFrameTime_) renderFramesTo(t);
  }
  // Renders up to t and hands every frame made so far to the sink.
  void deliverTo(Time t);
  // Frames made since power-on, and when frame n begins (for frames after the
  // last change of the voice count): the clock passes it at frameTime(n).
  std::int64_t frameCount() const { return frame_; }
  Time frameTime(std::int64_t frame) const;
  // How many frames from now until the voice's next boundary crossing or ramp
  // limit, counting the frame that reaches it; -1 for never.
  std::int64_t framesToWaveIrq(const Gf1Voice& v) const;
  std::int64_t framesToRampIrq(const Gf1Voice& v) const;

  void setAudioSink(AudioSink sink);
  void setSound(Gf1Sound sound);
  Gf1Sound sound() const { return sound_; }
  // Hands every frame made so far to the sink.
  void flushAudio();

 private:
  static constexpr std::size_t blockFrames = 256;
  // Frames go to the sink once this many have gathered (and at every flush).
  static constexpr std::size_t flushFrames = 8 * blockFrames;

  std::int64_t firstFrameAtOrAfter(Time t) const;
  void renderFramesTo(Time t);
  void renderBlock(std::size_t frames);
  template <bool mix, bool wide>
  void renderVoice(int index, std::size_t frames);
  template <bool mix, bool wide>
  void renderQuiet(Gf1Voice& v, std::size_t first, std::size_t frames);
  template <bool mix, bool wide>
  void renderExactFrame(int index, std::size_t frame);
  void move(int index);
  void stepRamp(int index);
  static bool glidesThrough(const Gf1Voice& v, std::size_t frames);
  static std::int64_t distanceToBoundary(const Gf1Voice& v);
  static bool loopsThrough(const Gf1Voice& v);
  static std::int64_t framesBeforeCrossing(const Gf1Voice& v);
  static std::int64_t framesBeforeRampLimit(const Gf1Voice& v, std::int64_t frame);
  void forgetStill(int index);
  void forgetAllStill();

  std::uint32_t fittedBytes_;
  ZeroedBytes dram_;
  bool dramWritten_ = false;  // since the last clear; a reset of untouched DRAM is free

  std::array<Gf1Voice, gf1Voices> voices_;
  Gf1PendingIrqs pending_;
  std::atomic<int> activeVoices_{gf1MinActiveVoices};
  std::uint32_t activeMask_ = (1u << gf1MinActiveVoices) - 1;
  bool running_ = false, audible_ = false;

  // frame_ is the next frame to make, beginning at nextFrameTime_; frames
  // count from rateBaseFrame_ at rateBaseTime_ with the voice count that
  // holds since then.
  std::int64_t frame_ = 0, rateBaseFrame_ = 0;
  Time rateBaseTime_ = 0, nextFrameTime_ = 0;
  // The block being mixed, left and right of each frame.
  alignas(16) std::array<double, 2 * blockFrames> mix_{};
  // The still voices (neither moving nor ramping) whose sound is known, one
  // bit a voice, and the sum of what they add to every frame: exact, so a
  // voice is taken out again by subtracting it when its registers change.
  std::uint32_t stillKnown_ = 0;
  // Unheard, the voices known to neither move nor ramp: nothing to step.
  std::uint32_t idleKnown_ = 0;
  alignas(16) std::array<double, 2> stillSum_{};
  std::array<std::int16_t, 2 * (flushFrames + blockFrames)> queued_{};
  std::size_t queuedFrames_ = 0;
  Gf1Sound sound_;
  double scale_ = 0x1p-24;  // the sum to 16 bits, with the gain
  LineOutput lineOut_{gf1VoiceSlotHz, gf1MinActiveVoices};
  AudioSink sink_;
};

}  // namespace platform
