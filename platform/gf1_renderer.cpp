#include "platform/gf1_renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace platform {

namespace {

constexpr std::uint8_t bitStopped = Gf1Voice::bitStopped;
constexpr std::uint8_t bitStop = Gf1Voice::bitStop;
constexpr std::uint8_t bit16Bit = Gf1Voice::bit16Bit;
constexpr std::uint8_t bitRollover = Gf1Voice::bitRollover;
constexpr std::uint8_t bitLoop = Gf1Voice::bitLoop;
constexpr std::uint8_t bitBidirectional = Gf1Voice::bitBidirectional;
constexpr std::uint8_t bitIrqEnable = Gf1Voice::bitIrqEnable;
constexpr std::uint8_t bitDecreasing = Gf1Voice::bitDecreasing;
constexpr std::uint8_t rampStepMask = 0x3F;  // Ramp Rate bits 5-0; bits 7-6 the divider

constexpr std::uint32_t positionMask = (1u << 29) - 1;  // 20.9 fixed point
constexpr std::uint32_t addressMask = gf1AddressMask;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// Pan Position p attenuates the left side by panAttenuation[p] and the right by
// panAttenuation[15 - p] volume steps (256 a factor of two), -1 silences:
// round(128 * log2(15 / (15 - p))), a constant-power law.
constexpr std::array<int, 16> panAttenuation = {0,   13,  26,  41,  57,  75,  94,  116,
                                                141, 169, 203, 244, 297, 372, 500, -1};

// Volume index v = 256 e + m plays at (256 + m) * 2^e / 2^24: a linear
// mantissa on an exponent, the log curve of the chip.
constexpr std::array<std::int32_t, 4096> volumeCurve = [] {
  std::array<std::int32_t, 4096> curve{};
  for (std::size_t v = 0; v < curve.size(); ++v) {
    curve[v] = static_cast<std::int32_t>((256 + (v & 0xFF)) << (v >> 8));
  }
  return curve;
}();

constexpr std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
  return (a + b - 1) / b;
}

bool runs(std::uint8_t control) {
  return !(control & (bitStopped | bitStop));
}

std::int32_t attenuated(int volume, int att) {
  if (att < 0 || volume < att) return 0;
  return volumeCurve[static_cast<std::size_t>(volume - att)];
}

// A 16-bit voice addresses words: bank bits 19-18 stay, the rest doubles.
int sample16(const std::uint8_t* ram, std::uint32_t wordAddress) {
  const std::uint32_t at = (wordAddress & 0xC0000) | ((wordAddress & 0x1FFFF) << 1);
  return static_cast<std::int16_t>(ram[at] | (ram[at + 1] << 8));
}

// What a voice sounds at a position: the sample there blended with the one
// physically after it, by the 9-bit fraction.
int blend(int s0, int s1, std::uint32_t position) {
  return s0 + (((s1 - s0) * static_cast<int>(position & 511)) >> 9);
}

// The ways to fetch the two samples: 8-bit data anywhere (the byte after the
// top of memory is byte 0), 8-bit data below the top (both bytes in one
// load), 16-bit data.
struct Narrow {
  static int at(const std::uint8_t* ram, std::uint32_t position) {
    const std::uint32_t a = position >> 9;
    return blend(static_cast<std::int8_t>(ram[a]) * 256,
                 static_cast<std::int8_t>(ram[(a + 1) & addressMask]) * 256, position);
  }
};
struct NarrowBelowTop {
  static int at(const std::uint8_t* ram, std::uint32_t position) {
    const std::size_t at = position >> 9;
    const int s0 = static_cast<std::int8_t>(ram[at]), s1 = static_cast<std::int8_t>(ram[at + 1]);
    // As blend() on the samples times 256: the fraction's product halved.
    return s0 * 256 + (((s1 - s0) * static_cast<int>(position & 511)) >> 1);
  }
};
struct Wide {
  static int at(const std::uint8_t* ram, std::uint32_t position) {
    const std::uint32_t a = position >> 9;
    return blend(sample16(ram, a), sample16(ram, (a + 1) & addressMask), position);
  }
};
template <bool wide>
using Fetch = std::conditional_t<wide, Wide, Narrow>;

// A frame's left and right sums. Every product of a sample and a gain is an
// integer below 2^40 and a frame sums at most 33 of them, so doubles hold
// the sums exactly, in any order, and two of them go in one operation.
typedef double Pair __attribute__((vector_size(16)));

Pair pairOf(std::int64_t left, std::int64_t right) {
  return Pair{static_cast<double>(left), static_cast<double>(right)};
}

Pair pairAt(const std::array<double, 2>& values) {
  Pair pair;
  std::memcpy(&pair, values.data(), sizeof pair);
  return pair;
}

void store(std::array<double, 2>& values, Pair pair) {
  std::memcpy(values.data(), &pair, sizeof pair);
}

bool silent(const std::array<double, 2>& gain) {
  return gain[0] == 0 && gain[1] == 0;
}

void addTo(double* frame, Pair value) {
  Pair sum;
  std::memcpy(&sum, frame, sizeof sum);
  sum += value;
  std::memcpy(frame, &sum, sizeof sum);
}

// A frame's sum to 16 bits: (sum + 2^23) >> 24, saturated. The sum is below
// 2^45, so (sum + 2^23) / 2^24 lies within 2^22 of 0 and its floor is the
// truncation of it moved up by 2^22, all exact in doubles. `scale` is 2^-24
// times the sound's gain.
constexpr int lift = 1 << 22;

std::int16_t saturate(double sum, double scale) {
  const int value = static_cast<int>(sum * scale + (0.5 + lift)) - lift;
  return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

typedef int Ints2 __attribute__((vector_size(8)));
typedef int Ints4 __attribute__((vector_size(16)));
typedef std::int16_t Shorts4 __attribute__((vector_size(8)));

// saturate() on a block's sums, four at a time.
void saturateAll(const double* sums, std::int16_t* out, std::size_t count, double gainScale) {
  const Pair scale = {gainScale, gainScale}, offset = {0.5 + lift, 0.5 + lift};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Pair a, b;
    std::memcpy(&a, sums + i, sizeof a);
    std::memcpy(&b, sums + i + 2, sizeof b);
    const Ints2 low = __builtin_convertvector(a * scale + offset, Ints2);
    const Ints2 high = __builtin_convertvector(b * scale + offset, Ints2);
    Ints4 value = __builtin_shufflevector(low, high, 0, 1, 2, 3) - lift;
    value = value < -32768 ? -32768 : value;
    value = value > 32767 ? 32767 : value;
    const Shorts4 narrow = __builtin_convertvector(value, Shorts4);
    std::memcpy(out + i, &narrow, sizeof narrow);
  }
  for (; i < count; ++i) out[i] = saturate(sums[i], gainScale);
}

int dividerShift(std::uint8_t rampRate) {
  return 3 * (rampRate >> 6);
}

// A voice that moves through a whole block with its gains fixed and no
// boundary in reach.
struct Glide {
  std::uint32_t position, delta;
  Pair gain;
  std::uint32_t* home;  // where the position goes after the block
  // A forward loop: from its end back by its length (the overshoot kept).
  std::uint32_t end, length;
};

// Whether the positions of `frames` moves from `position` (none of them
// crossing a boundary) all lie below the last byte of memory.
bool belowTop(std::uint32_t position, std::uint32_t delta, std::size_t frames) {
  const std::uint32_t last = position + static_cast<std::uint32_t>(frames - 1) * delta;
  return (std::max(position, last) >> 9) < addressMask;
}

// Mixes `count` glides at once: their sum for a frame is made in registers
// and meets the block's sums once, added to them or, for the first glides
// of a block, to `base` in their place.
template <typename Data, bool looping, int count, bool first>
void mixGlides(const std::uint8_t* ram, const Glide* glides, double* mix, std::size_t frames,
               Pair base) {
  std::uint32_t position[count], delta[count], end[count], length[count];
  Pair gain[count];
  for (int k = 0; k < count; ++k) {
    position[k] = glides[k].position;
    delta[k] = glides[k].delta;
    gain[k] = glides[k].gain;
    end[k] = glides[k].end;
    length[k] = glides[k].length;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    Pair part[count];
#pragma GCC unroll 4
    for (int k = 0; k < count; ++k) {
      part[k] = static_cast<double>(Data::at(ram, position[k])) * gain[k];
      position[k] += delta[k];
      if constexpr (looping) position[k] -= position[k] >= end[k] ? length[k] : 0;
    }
    // Summed as a tree, so that the additions do not wait on each other.
    Pair sum = part[0];
    if constexpr (count == 4) {
      sum = (part[0] + part[1]) + (part[2] + part[3]);
    } else if constexpr (count == 3) {
      sum = (part[0] + part[1]) + part[2];
    } else if constexpr (count == 2) {
      sum = part[0] + part[1];
    }
    if constexpr (first) {
      sum += base;
      std::memcpy(mix + 2 * i, &sum, sizeof sum);
    } else {
      addTo(mix + 2 * i, sum);
    }
  }
  for (int k = 0; k < count; ++k) *glides[k].home = position[k];
}

template <typename Data, bool looping, int count>
void mixGlides(const std::uint8_t* ram, const Glide* glides, double* mix, std::size_t frames) {
  mixGlides<Data, looping, count, false>(ram, glides, mix, frames, Pair{0, 0});
}

// Glides go four at a time, and in threes and twos rather than leaving one
// alone: a group of one pays a pass over the block's sums for one voice.
std::size_t groupOf(std::size_t remaining) {
  return remaining == 5 || remaining == 3 ? 3 : std::min<std::size_t>(remaining, 4);
}

template <typename Data, bool looping, bool first>
void mixGroup(std::size_t size, const std::uint8_t* ram, const Glide* glides, double* mix,
              std::size_t frames, Pair base) {
  switch (size) {
    case 4:
      mixGlides<Data, looping, 4, first>(ram, glides, mix, frames, base);
      break;
    case 3:
      mixGlides<Data, looping, 3, first>(ram, glides, mix, frames, base);
      break;
    case 2:
      mixGlides<Data, looping, 2, first>(ram, glides, mix, frames, base);
      break;
    default:
      mixGlides<Data, looping, 1, first>(ram, glides, mix, frames, base);
      break;
  }
}

// All the glides of a block of one kind.
template <typename Data, bool looping>
void mixAllGlides(const std::uint8_t* ram, const Glide* glides, std::size_t n, double* mix,
                  std::size_t frames) {
  for (std::size_t k = 0; k < n;) {
    const std::size_t size = groupOf(n - k);
    mixGroup<Data, looping, false>(size, ram, glides + k, mix, frames, Pair{0, 0});
    k += size;
  }
}

// The first group of glides of a block writes the block's sums, starting
// from `base`; returns how many glides it took.
template <typename Data, bool looping>
std::size_t mixFirstGlides(const std::uint8_t* ram, const Glide* glides, std::size_t n, double* mix,
                           std::size_t frames, Pair base) {
  const std::size_t size = groupOf(n);
  mixGroup<Data, looping, true>(size, ram, glides, mix, frames, base);
  return size;
}

}  // namespace

void Gf1Voice::updateGains() {
  gain = {static_cast<double>(attenuated(volume, panAttenuation[pan & panMask])),
          static_cast<double>(attenuated(volume, panAttenuation[15 - (pan & panMask)]))};
}

Gf1Renderer::Gf1Renderer(Time start, std::uint32_t memoryBytes)
    : fittedBytes_(std::min(memoryBytes & ~0x3FFFFu, gf1MaxMemoryBytes)),
      dram_(gf1MaxMemoryBytes),
      rateBaseTime_(start),
      nextFrameTime_(start) {}

void Gf1Renderer::powerOn() {
  if (dramWritten_) std::memset(dram_.data(), 0, dram_.size());
  dramWritten_ = false;
  for (Gf1Voice& v : voices_) v = Gf1Voice{};
}

void Gf1Renderer::chipReset() {
  forgetAllStill();
  for (Gf1Voice& v : voices_) {
    v.control = Gf1Voice::stoppedControl;
    v.updateDelta();
    v.volumeControl = Gf1Voice::stoppedControl;
    v.pan = Gf1Voice::centrePan;
    v.updateGains();
  }
  pending_ = {};
  setActiveVoices(gf1MinActiveVoices);
}

// --- output ------------------------------------------------------------------

// A frame lasts N / 617400 s = N * 5e9 / 3087 ps (617400 and 10^12 share
// 200). Splitting by whole multiples of 3087 frames (and of 5e9 ps) keeps
// every product within 64 bits for runs of years, and the results exact.
constexpr std::int64_t frameRateDenominator = gf1VoiceSlotHz / 200;  // 3087
constexpr std::int64_t framePsPerVoice = psPerSecond / 200;          // 5e9

Time Gf1Renderer::frameTime(std::int64_t frame) const {
  const std::int64_t n = frame - rateBaseFrame_;
  const std::int64_t ps = activeVoices() * framePsPerVoice;
  return rateBaseTime_ + (n / frameRateDenominator) * ps +
         (n % frameRateDenominator) * ps / frameRateDenominator;
}

std::int64_t Gf1Renderer::firstFrameAtOrAfter(Time t) const {
  if (t <= rateBaseTime_) return rateBaseFrame_;
  // ceil(x * 3087 / (N * 5e9)), with x = q * 5e9 + r and q * 3087 = N * m + a.
  const Time x = t - rateBaseTime_;
  const std::int64_t voices = activeVoices();
  const std::int64_t whole = (x / framePsPerVoice) * frameRateDenominator;
  const std::int64_t rest =
      (whole % voices) * framePsPerVoice + (x % framePsPerVoice) * frameRateDenominator;
  const std::int64_t ps = voices * framePsPerVoice;
  return rateBaseFrame_ + whole / voices + (rest + ps - 1) / ps;
}

void Gf1Renderer::setActiveVoices(int voices) {
  voices = std::clamp(voices, gf1MinActiveVoices, gf1Voices);
  if (voices == activeVoices()) return;
  // The new rate starts with the next frame; frames so far leave at the old one.
  flushAudio();
  rateBaseTime_ = frameTime(frame_);
  rateBaseFrame_ = frame_;
  nextFrameTime_ = rateBaseTime_;
  activeVoices_.store(voices, std::memory_order_relaxed);
  lineOut_.setRate(gf1VoiceSlotHz, voices);
  activeMask_ = voices == gf1Voices ? ~0u : gf1VoiceBit(voices) - 1;
  forgetAllStill();
}

// A voice whose registers change no longer counts as a known still voice;
// DRAM writes and a change of the voice count forget them all.
void Gf1Renderer::forgetStill(int index) {
  idleKnown_ &= ~gf1VoiceBit(index);
  if (!(stillKnown_ & gf1VoiceBit(index))) return;
  stillKnown_ &= ~gf1VoiceBit(index);
  store(stillSum_, pairAt(stillSum_) - pairAt(voices_[static_cast<std::size_t>(index)].still));
}

void Gf1Renderer::forgetAllStill() {
  stillKnown_ = 0;
  idleKnown_ = 0;
  stillSum_ = {0, 0};
}

void Gf1Renderer::setAudioSink(AudioSink sink) {
  flushAudio();
  sink_ = std::move(sink);
}

void Gf1Renderer::setSound(Gf1Sound sound) {
  flushAudio();
  sound_ = sound;
  scale_ = 0x1p-24 * sound.gain;
}

void Gf1Renderer::flushAudio() {
  if (queuedFrames_ && sink_) {
    if (!sound_.rawSum) lineOut_.filter(queued_.data(), queuedFrames_);
    sink_(queued_.data(), queuedFrames_, outputRateHz());
  }
  queuedFrames_ = 0;
}

void Gf1Renderer::renderFramesTo(Time t) {
  const std::int64_t target = firstFrameAtOrAfter(t);
  while (frame_ < target) {
    renderBlock(static_cast<std::size_t>(std::min<std::int64_t>(target - frame_, blockFrames)));
  }
  nextFrameTime_ = frameTime(frame_);
}

void Gf1Renderer::deliverTo(Time t) {
  renderTo(t);
  flushAudio();
}

void Gf1Renderer::renderBlock(std::size_t frames) {
  const bool running = running_;
  const bool mix = sink_ && audible_;
  std::int16_t* out = queued_.data() + 2 * queuedFrames_;
  if (mix) {
    // Still voices add a constant, kept from block to block; voices that
    // glide through the whole block (8-bit, 8-bit round a forward loop,
    // 16-bit) are mixed together; the others one by one.
    std::array<Glide, gf1Voices> glides;
    std::size_t plain = 0, wide = gf1Voices;
    std::array<Glide, gf1Voices> loops;
    std::size_t looping = 0;
    std::array<std::uint8_t, gf1Voices> others;
    std::size_t otherCount = 0;
    const std::uint8_t* ram = dram_.data();
    for (std::uint32_t m = activeMask_ & ~stillKnown_; m; m &= m - 1) {
      const int i = std::countr_zero(m);
      Gf1Voice& v = voices_[static_cast<std::size_t>(i)];
      const bool is16 = v.control & bit16Bit;
      const std::uint32_t delta = v.delta;
      const Pair gain = pairAt(v.gain);
      if (!runs(v.control) && !runs(v.volumeControl)) {
        const Pair value =
            static_cast<double>(is16 ? Wide::at(ram, v.position) : Narrow::at(ram, v.position)) *
            gain;
        store(v.still, value);
        store(stillSum_, pairAt(stillSum_) + value);
        stillKnown_ |= gf1VoiceBit(i);
      } else if (glidesThrough(v, frames) && (is16 || belowTop(v.position, delta, frames))) {
        glides[is16 ? --wide : plain++] = Glide{v.position, delta, gain, &v.position, 0, 0};
      } else if (loopsThrough(v)) {
        loops[looping++] = Glide{v.position, delta, gain, &v.position, v.end, v.end - v.start};
      } else {
        others[otherCount++] = static_cast<std::uint8_t>(i);
      }
    }
    const Pair base = pairAt(stillSum_);
    const std::size_t wideCount = gf1Voices - wide;
    if (plain == 0 && looping == 0 && wideCount == 0 && otherCount == 0) {
      // Nothing moves: the same frame throughout.
      const std::int16_t left = saturate(base[0], scale_), right = saturate(base[1], scale_);
      for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = left;
        out[2 * i + 1] = right;
      }
    } else {
      // The first glides write the block's sums; the others add to them.
      std::size_t firstPlain = 0, firstLooping = 0, firstWide = 0;
      if (plain > 0) {
        firstPlain = mixFirstGlides<NarrowBelowTop, false>(ram, glides.data(), plain, mix_.data(),
                                                           frames, base);
      } else if (looping > 0) {
        firstLooping = mixFirstGlides<NarrowBelowTop, true>(ram, loops.data(), looping, mix_.data(),
                                                            frames, base);
      } else if (wideCount > 0) {
        firstWide = mixFirstGlides<Wide, false>(ram, glides.data() + wide, wideCount, mix_.data(),
                                                frames, base);
      } else {
        for (std::size_t i = 0; i < frames; ++i) std::memcpy(&mix_[2 * i], &base, sizeof base);
      }
      for (std::size_t k = 0; k < otherCount; ++k) {
        if (voices_[others[k]].control & bit16Bit) {
          renderVoice<true, true>(others[k], frames);
        } else {
          renderVoice<true, false>(others[k], frames);
        }
      }
      mixAllGlides<NarrowBelowTop, false>(ram, glides.data() + firstPlain, plain - firstPlain,
                                          mix_.data(), frames);
      mixAllGlides<NarrowBelowTop, true>(ram, loops.data() + firstLooping, looping - firstLooping,
                                         mix_.data(), frames);
      mixAllGlides<Wide, false>(ram, glides.data() + wide + firstWide, wideCount - firstWide,
                                mix_.data(), frames);
      saturateAll(mix_.data(), out, 2 * frames, scale_);
    }
  } else {
    if (running) {
      for (std::uint32_t m = activeMask_ & ~idleKnown_; m; m &= m - 1) {
        const int i = std::countr_zero(m);
        const Gf1Voice& v = voices_[static_cast<std::size_t>(i)];
        if (!runs(v.control) && !runs(v.volumeControl)) {
          idleKnown_ |= gf1VoiceBit(i);
        } else {
          renderVoice<false, false>(i, frames);
        }
      }
    }
    if (sink_) std::fill_n(out, 2 * frames, std::int16_t{0});
  }
  frame_ += static_cast<std::int64_t>(frames);
  if (!sink_) return;
  queuedFrames_ += frames;
  if (queuedFrames_ >= flushFrames) flushAudio();
}

// One voice through a block of frames, each frame as the chip makes it:
// output the sample at the position (blended with the physically next one),
// then move, then step the ramp. Runs of frames in which the voice can
// neither cross a boundary nor reach a ramp limit go in one piece; the frame
// that may do either goes alone.
template <bool mix, bool wide>
void Gf1Renderer::renderVoice(int index, std::size_t frames) {
  Gf1Voice& v = voices_[static_cast<std::size_t>(index)];
  if constexpr (!mix) {
    // Unheard, a voice that moves at a fixed volume short of its boundary
    // only moves (a third of a card's work when another mixes its sound).
    if (runs(v.control) && !runs(v.volumeControl) && v.increment != 0 &&
        distanceToBoundary(v) > static_cast<std::int64_t>(frames) * v.increment) {
      v.position += static_cast<std::uint32_t>(frames) * v.delta;
      return;
    }
  }
  std::size_t done = 0;
  while (done < frames) {
    const bool moving = runs(v.control);
    const bool ramping = runs(v.volumeControl);
    if (!mix && !moving && !ramping) return;
    std::int64_t quiet = static_cast<std::int64_t>(frames - done);
    if (moving) quiet = std::min(quiet, framesBeforeCrossing(v));
    if (ramping) quiet = std::min(quiet, framesBeforeRampLimit(v, frame_ + done));
    if (quiet > 0) {
      renderQuiet<mix, wide>(v, done, static_cast<std::size_t>(quiet));
      done += static_cast<std::size_t>(quiet);
    }
    if (done < frames) renderExactFrame<mix, wide>(index, done++);
  }
}

// Frames in which nothing but the position and the volume change. A voice
// that neither moves nor ramps adds the same value to every one of them.
template <bool mix, bool wide>
void Gf1Renderer::renderQuiet(Gf1Voice& v, std::size_t first, std::size_t frames) {
  const bool moving = runs(v.control) && v.increment != 0;
  const bool ramping = runs(v.volumeControl);
  // The position moves without crossing a boundary, so it does not wrap.
  const std::uint32_t delta = v.delta;
  const std::uint8_t* ram = dram_.data();
  double* out = mix_.data() + 2 * first;
  if (!ramping) {
    if constexpr (mix) {
      const Pair gain = pairAt(v.gain);
      if (!moving) {
        const Pair value = static_cast<double>(Fetch<wide>::at(ram, v.position)) * gain;
        for (std::size_t i = 0; i < frames; ++i) addTo(out + 2 * i, value);
      } else if (!silent(v.gain)) {
        std::uint32_t position = v.position;
        const Glide glide{v.position, delta, gain, &position, 0, 0};
        if (!wide && belowTop(v.position, delta, frames)) {
          mixGlides<NarrowBelowTop, false, 1>(ram, &glide, out, frames);
        } else {
          mixGlides<Fetch<wide>, false, 1>(ram, &glide, out, frames);
        }
      }
    }
    if (moving) v.position += static_cast<std::uint32_t>(frames) * delta;
    return;
  }

  // The ramp steps on frames whose number is a multiple of its divider.
  const int shift = dividerShift(v.rampRate);
  const std::int64_t dividerMask = (std::int64_t{1} << shift) - 1;
  const int step = (v.volumeControl & bitDecreasing) ? -(v.rampRate & rampStepMask)
                                                     : (v.rampRate & rampStepMask);
  const std::int64_t firstFrame = frame_ + static_cast<std::int64_t>(first);
  if constexpr (mix) {
    const int attLeft = panAttenuation[v.pan], attRight = panAttenuation[15 - v.pan];
    std::uint32_t position = v.position;
    const std::uint32_t advance = moving ? delta : 0;
    Pair gain = pairAt(v.gain);
    for (std::size_t i = 0; i < frames; ++i) {
      addTo(out + 2 * i, static_cast<double>(Fetch<wide>::at(ram, position)) * gain);
      position += advance;
      if (((firstFrame + static_cast<std::int64_t>(i)) & dividerMask) == 0) {
        v.volume += step;
        gain = pairOf(attenuated(v.volume, attLeft), attenuated(v.volume, attRight));
      }
    }
    v.position = position;
  } else if (moving) {
    v.position += static_cast<std::uint32_t>(frames) * delta;
  }
  const std::int64_t last = firstFrame + static_cast<std::int64_t>(frames) - 1;
  const std::int64_t steps = (last >> shift) - ((firstFrame - 1) >> shift);
  if constexpr (!mix) v.volume += static_cast<int>(steps) * step;
  if (steps > 0) v.updateGains();
}

// One frame with every rule of the chip: output, move and cross, ramp and
// reach.
template <bool mix, bool wide>
void Gf1Renderer::renderExactFrame(int index, std::size_t frame) {
  Gf1Voice& v = voices_[static_cast<std::size_t>(index)];
  if constexpr (mix) {
    addTo(mix_.data() + 2 * frame,
          static_cast<double>(Fetch<wide>::at(dram_.data(), v.position)) * pairAt(v.gain));
  }
  if (runs(v.control)) move(index);
  const std::int64_t dividerMask = (std::int64_t{1} << dividerShift(v.rampRate)) - 1;
  if (runs(v.volumeControl) && ((frame_ + static_cast<std::int64_t>(frame)) & dividerMask) == 0) {
    stepRamp(index);
  }
}

void Gf1Renderer::move(int index) {
  Gf1Voice& v = voices_[static_cast<std::size_t>(index)];
  const bool down = v.control & bitDecreasing;
  bool crossed;
  std::uint32_t over;
  if (!down) {
    v.position = (v.position + v.increment) & positionMask;
    crossed = v.position >= v.end;
    over = v.position - v.end;
  } else {
    v.position = (v.position - v.increment) & positionMask;
    crossed = v.position <= v.start;
    over = v.start - v.position;
  }
  if (!crossed) return;
  if (v.control & bitIrqEnable) pending_.wave |= gf1VoiceBit(index);
  if (v.control & bitLoop) {
    if (v.control & bitBidirectional) {
      v.control ^= bitDecreasing;
      v.updateDelta();
      v.position = (v.control & bitDecreasing) ? v.end - over : v.start + over;
    } else {
      v.position = down ? v.end - over : v.start + over;
    }
    v.position &= positionMask;
  } else if (!(v.volumeControl & bitRollover)) {
    v.control |= bitStopped;
    v.position = down ? v.start : v.end;
  }
}

void Gf1Renderer::stepRamp(int index) {
  Gf1Voice& v = voices_[static_cast<std::size_t>(index)];
  const int step = v.rampRate & rampStepMask;
  const int low = v.rampStart << 4, high = v.rampEnd << 4;
  const bool down = v.volumeControl & bitDecreasing;
  bool reached;
  int over;
  if (!down) {
    v.volume += step;
    reached = v.volume >= high;
    over = v.volume - high;
  } else {
    v.volume -= step;
    reached = v.volume <= low;
    over = low - v.volume;
  }
  if (reached) {
    if (v.volumeControl & bitIrqEnable) pending_.ramp |= gf1VoiceBit(index);
    if (v.volumeControl & bitLoop) {
      if (v.volumeControl & bitBidirectional) {
        v.volumeControl ^= bitDecreasing;
        v.volume = (v.volumeControl & bitDecreasing) ? high - over : low + over;
      } else {
        v.volume = down ? high - over : low + over;
      }
    } else {
      v.volumeControl |= bitStopped;
      v.volume = down ? low : high;
    }
  }
  v.volume = std::clamp(v.volume, 0, 4095);
  v.updateGains();
}

// Moving, at a fixed volume and with sound, and the boundary farther than
// the block's moves reach.
inline bool Gf1Renderer::glidesThrough(const Gf1Voice& v, std::size_t frames) {
  if (!runs(v.control) || runs(v.volumeControl) || v.increment == 0) return false;
  if (silent(v.gain)) return false;
  return distanceToBoundary(v) > static_cast<std::int64_t>(frames) * v.increment;
}

// How far the position lies short of the boundary it moves towards.
inline std::int64_t Gf1Renderer::distanceToBoundary(const Gf1Voice& v) {
  return (v.control & bitDecreasing) ? std::int64_t{v.position} - v.start
                                     : std::int64_t{v.end} - v.position;
}

// An 8-bit voice going round a forward loop at a fixed volume, without an
// interrupt: every crossing goes back by the loop's length, the overshoot
// kept, as move() does. Short of its end, the position stays below end +
// increment, so it never wraps round the address space nor fetches past the
// top of memory.
inline bool Gf1Renderer::loopsThrough(const Gf1Voice& v) {
  constexpr std::uint8_t kind =
      bitLoop | bitBidirectional | bitDecreasing | bitIrqEnable | bit16Bit;
  if (!runs(v.control) || runs(v.volumeControl) || v.increment == 0) return false;
  if ((v.control & kind) != bitLoop || silent(v.gain)) return false;
  return v.start < v.end && v.position < v.end && v.end + 2 * v.increment <= positionMask &&
         ((v.end + v.increment) >> 9) < addressMask;
}

// How many of the next moves certainly end short of the boundary. They also
// keep the position from wrapping round the address space, which only a move
// onto or past a boundary can do.
std::int64_t Gf1Renderer::framesBeforeCrossing(const Gf1Voice& v) {
  const std::int64_t distance = distanceToBoundary(v);
  if (distance <= 0) return 0;
  if (v.increment == 0) return never;
  // Both below 2^30: a 32-bit division.
  return (static_cast<std::uint32_t>(distance) + v.increment - 1) / v.increment - 1;
}

// How many frames, from `frame` on, pass before the ramp step that may reach
// its limit.
std::int64_t Gf1Renderer::framesBeforeRampLimit(const Gf1Voice& v, std::int64_t frame) {
  const int step = v.rampRate & rampStepMask;
  const int distance = (v.volumeControl & bitDecreasing) ? v.volume - (v.rampStart << 4)
                                                         : (v.rampEnd << 4) - v.volume;
  std::int64_t steps = 1;
  if (distance > 0) {
    if (step == 0) return never;
    steps = ceilDiv(distance, step);
  }
  const int shift = dividerShift(v.rampRate);
  const std::int64_t firstStep = ((frame + (std::int64_t{1} << shift) - 1) >> shift) << shift;
  return firstStep + ((steps - 1) << shift) - frame;
}

// --- interrupts to come --------------------------------------------------------

std::int64_t Gf1Renderer::framesToWaveIrq(const Gf1Voice& v) const {
  if (!runs(v.control) || v.increment == 0) return -1;
  if (!(v.control & bitDecreasing)) {
    return v.position >= v.end ? 1 : ceilDiv(v.end - v.position, v.increment);
  }
  return v.position <= v.start ? 1 : ceilDiv(v.position - v.start, v.increment);
}

std::int64_t Gf1Renderer::framesToRampIrq(const Gf1Voice& v) const {
  if (!runs(v.volumeControl)) return -1;
  const std::int64_t before = framesBeforeRampLimit(v, frame_);
  return before == never ? -1 : before + 1;
}

}  // namespace platform
