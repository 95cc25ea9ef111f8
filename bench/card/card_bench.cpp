// The card's mixer: every active voice playing a looped 8-bit sample at a
// rate with a fraction (so every frame interpolates), ramps running, output
// to a sink. Reports nanoseconds per voice-frame and how many times faster
// than real time the card renders.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/gf1.h"
#include "platform/port_bus.h"

namespace {

using platform::Clock;
using platform::Gf1;
using platform::Time;

constexpr std::uint16_t base = 0x220;

class Bench {
 public:
  explicit Bench(int voices) : card_(clock_) {
    card_.attach(bus_, base);
    card_.setAudioSink([this](const std::int16_t* frames, std::size_t n, double) {
      sum_ += frames[0] + frames[2 * n - 1];
      frames_ += static_cast<std::int64_t>(n);
    });
    write8(0x4C, 0);
    write8(0x4C, 1);
    write8(0x0E, static_cast<std::uint8_t>((voices - 1) | 0xC0));
    card_.out8(base, 0x09);
    write8(0x4C, 7);
    // A 4 KiB noise-like sample, looped.
    std::uint32_t seed = 1;
    for (std::uint32_t a = 0; a <= 4096; ++a) {
      seed = seed * 1103515245u + 12345u;
      write16(0x43, static_cast<std::uint16_t>(a));
      write8(0x44, 0);
      card_.out8(base + 0x107, static_cast<std::uint8_t>(seed >> 24));
    }
    for (int v = 0; v < voices; ++v) {
      card_.out8(base + 0x102, static_cast<std::uint8_t>(v));
      location(0x0A, static_cast<std::uint32_t>(v * 97));
      location(0x04, 4096);
      location(0x02, 0);
      write16(0x01, static_cast<std::uint16_t>(0x0300 + 0x36 * v));
      write8(0x0C, static_cast<std::uint8_t>(v & 15));
      write16(0x09, 0xC000);
      write8(0x06, 0x03);
      write8(0x07, 0x80);
      write8(0x08, 0xF0);
      write8(0x0D, 0x18);  // a ramp going up and down for ever
      write8(0x00, 0x08);
    }
  }

  void run(Time span) {
    now_ += span;
    clock_.advanceTo(now_);
  }
  std::int64_t frames() const { return frames_; }
  std::int64_t checksum() const { return sum_; }

 private:
  void write8(std::uint8_t reg, std::uint8_t value) {
    card_.out8(base + 0x103, reg);
    card_.out8(base + 0x105, value);
  }
  void write16(std::uint8_t reg, std::uint16_t value) {
    card_.out8(base + 0x103, reg);
    card_.out16(base + 0x104, value);
  }
  void location(std::uint8_t reg, std::uint32_t address) {
    write16(reg, static_cast<std::uint16_t>((address >> 7) & 0x1FFF));
    write16(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint16_t>((address & 0x7F) << 9));
  }

  Clock clock_;
  platform::PortBus bus_;
  Gf1 card_;
  Time now_ = 0;
  std::int64_t frames_ = 0, sum_ = 0;
};

void mixer(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  Bench bench(voices);
  const Time span = 10 * platform::psPerMillisecond;
  std::int64_t blocks = 0;
  for (auto _ : state) {
    bench.run(span);
    ++blocks;
  }
  benchmark::DoNotOptimize(bench.checksum());
  const double voiceFrames = static_cast<double>(bench.frames()) * voices;
  state.counters["ns_per_voice_frame"] =
      benchmark::Counter(voiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Emulated seconds rendered per second of real time.
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(blocks * span) / platform::psPerSecond, benchmark::Counter::kIsRate);
}

BENCHMARK(mixer)->Arg(14)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
