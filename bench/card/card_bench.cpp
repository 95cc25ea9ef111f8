// The card's mixer and its ports. Every active voice plays a looped 8-bit
// sample at a rate with a fraction (so every frame interpolates), with or
// without a ramp running, or sits still on a byte as a stopped voice does;
// output goes to a sink. The arguments: active voices, and the emulated
// microseconds the clock moves at a time (10 ms: long blocks; 500 us: about
// what the replay's interrupts leave between two writes). Reports nanoseconds
// per voice-frame and how many times faster than real time the card renders;
// the port benchmarks report what one register write costs when no time
// passes and when a little does.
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

enum class Voices { moving, ramping, still };

class Bench {
 public:
  Bench(int voices, Voices kind) : card_(clock_) {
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
      // A ramp going up and down for ever, or none.
      write8(0x0D, kind == Voices::ramping ? 0x18 : 0x03);
      write8(0x00, kind == Voices::still ? 0x03 : 0x08);
    }
  }

  void run(Time span) {
    now_ += span;
    clock_.advanceTo(now_);
  }
  void write8(std::uint8_t reg, std::uint8_t value) {
    card_.out8(base + 0x103, reg);
    card_.out8(base + 0x105, value);
  }
  std::int64_t frames() const { return frames_; }
  std::int64_t checksum() const { return sum_; }

 private:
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

void mix(benchmark::State& state, Voices kind) {
  const int voices = static_cast<int>(state.range(0));
  Bench bench(voices, kind);
  const Time span = state.range(1) * platform::psPerMicrosecond;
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

void mixerMoving(benchmark::State& state) {
  mix(state, Voices::moving);
}
void mixerRamping(benchmark::State& state) {
  mix(state, Voices::ramping);
}
void mixerStill(benchmark::State& state) {
  mix(state, Voices::still);
}
BENCHMARK(mixerMoving)
    ->Args({14, 10000})
    ->Args({32, 10000})
    ->Args({14, 500})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(mixerRamping)->Args({14, 10000})->Args({32, 10000})->Unit(benchmark::kMicrosecond);
BENCHMARK(mixerStill)
    ->Args({14, 10000})
    ->Args({32, 10000})
    ->Args({14, 500})
    ->Unit(benchmark::kMicrosecond);

// One register write (select and data, two port writes) on 14 moving voices,
// as the replay's interrupt makes them: all at the same moment of emulated
// time, or 1 us apart so that each one has a frame or none to render first.
void registerWrite(benchmark::State& state) {
  Bench bench(14, Voices::moving);
  const Time step = state.range(0) * platform::psPerMicrosecond;
  for (auto _ : state) {
    bench.write8(0x0C, 7);
    if (step) bench.run(step);
  }
  benchmark::DoNotOptimize(bench.checksum());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(registerWrite)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
