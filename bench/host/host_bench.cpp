// The host's work per frame and per second of sound: converting a frame for
// the window or the recorder, hashing it (alone, side by side, and through
// the recorder's pipeline), and resampling the card's output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/frame_image.h"
#include "host/frame_pipeline.h"
#include "host/resampler.h"

namespace {

struct TestFrame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(platform::screenBytes);
  std::vector<std::uint8_t> dac = std::vector<std::uint8_t>(platform::dacBytes);
  TestFrame() {
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>(i * 13 + i / 320);
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
  }
};

void frameToRgb(benchmark::State& state) {
  const TestFrame f;
  std::vector<std::uint8_t> rgb(host::rgbFrameBytes);
  for (auto _ : state) {
    host::toRgb(f.pixels.data(), f.dac.data(), rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frameToRgb);

void frameToArgb(benchmark::State& state) {
  const TestFrame f;
  std::vector<std::uint32_t> argb(platform::screenBytes);
  for (auto _ : state) {
    host::toArgb(f.pixels.data(), f.dac.data(), argb.data());
    benchmark::DoNotOptimize(argb.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frameToArgb);

void frameHash(benchmark::State& state) {
  const TestFrame f;
  for (auto _ : state) benchmark::DoNotOptimize(host::frameHash(f.pixels.data(), f.dac.data()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(frameHash);

// Frames hashed side by side, as the recorder's workers take them; items are frames.
void frameHashesSideBySide(benchmark::State& state) {
  const TestFrame f;
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<host::FrameImage> images(count);
  std::vector<const host::FrameImage*> pointers;
  for (auto& image : images) {
    std::copy(f.pixels.begin(), f.pixels.end(), image.pixels.begin());
    std::copy(f.dac.begin(), f.dac.end(), image.dac.begin());
    pointers.push_back(&image);
  }
  std::vector<std::uint64_t> hashes(count);
  for (auto _ : state) {
    host::frameHashes(pointers, hashes);
    benchmark::DoNotOptimize(hashes.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(frameHashesSideBySide)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// The recorder's pipeline with two workers hashing, fed as fast as it takes
// frames: real time is its throughput, CPU time what the submitting thread
// spends (the copy, the hand-over, and here also the waits for a free slot,
// which a show making frames no faster than the workers never has). Two
// pictures take turns, so no frame repeats the one before.
void framePipelineSubmit(benchmark::State& state) {
  TestFrame a, b;
  b.pixels[0] ^= 1;
  host::FrameWork work;
  work.hash = true;
  std::uint64_t sum = 0;
  host::FramePipeline pipeline(
      work, [&](const host::FrameDone& done) { sum += done.hash; }, 2);
  std::int64_t n = 0;
  for (auto _ : state) {
    const TestFrame& f = n % 2 ? b : a;
    pipeline.submit(platform::Frame{n++, 0, f.pixels.data(), f.dac.data()}, {});
  }
  pipeline.finish();
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(framePipelineSubmit)->UseRealTime();

// One second of the card's output with 16 voices (38587.5 Hz) to 48 kHz, in
// blocks of about 10 ms as the sound device asks for them.
void resampleOneSecond(benchmark::State& state) {
  const double cardRate = 38587.5;
  const std::size_t block = 386;
  std::vector<std::int16_t> in(2 * block);
  for (std::size_t i = 0; i < block; ++i) {
    in[2 * i] = in[2 * i + 1] =
        static_cast<std::int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
  }
  host::Resampler resampler(48000);
  std::vector<std::int16_t> out;
  for (auto _ : state) {
    for (int b = 0; b < 100; ++b) {
      out.clear();
      resampler.process(in.data(), block, cardRate, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(resampleOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
