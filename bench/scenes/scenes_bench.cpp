// Time per frame of each scene of steps 1 to 9 (and the two routines of the
// same family that run later), on the scene lab's machine: retrace waits cost
// nothing there, so the figure is the scene's own work. Each iteration draws
// framesPerRun frames, so work done on entry is spread as in the show.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "demo/bar_scene.h"
#include "demo/blob_scene.h"
#include "demo/interference_scene.h"
#include "demo/main_sequence.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "demo/scenes/ripple_scene.h"
#include "demo/scenes/stripe_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/wire_scene.h"
#include "demo/strip_scene.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tools/demo-lab/lab_machine.h"
#include "tools/demo-lab/script.h"

namespace {

constexpr int framesPerRun = 20;

// Busy levels on every channel, inside order 0.
std::vector<lab::ScriptLine> busyScript() {
  std::vector<lab::ScriptLine> script(framesPerRun);
  for (int f = 0; f < framesPerRun; ++f) {
    script[f].row = static_cast<std::uint8_t>(f * 7 % 64);
    for (int c = 0; c < 16; ++c)
      script[f].levels[c] = static_cast<std::uint8_t>((f * 11 + c * 23) % 65);
  }
  return script;
}

void fillPicture() {
  for (std::uint32_t i = 0; i < 65536; ++i) {
    pictureBuffer[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  }
}

// The tables the timeline gives each scene before it runs.
void sineTables(int amplitude, int offset) {
  for (int k = 0; k < 256; ++k) {
    waveTable1[k] = static_cast<std::int16_t>(sine256(amplitude, k) + offset);
    waveTable2[k] = static_cast<std::int16_t>(offset == 0 ? cosine256(amplitude, k)
                                                          : sine256(amplitude, k) + offset);
  }
}

void prepareFor(int step) {
  timelineSteps[step - 1].prepare();
}

void runScene(benchmark::State& state, void (*scene)(std::uint8_t), void (*prepare)()) {
  lab::LabMachine machine(".");
  machine.load(lab::LabState{});
  randomLow = 0x1234;
  randomHigh = 0x5678;
  prepare();
  const std::vector<lab::ScriptLine> script = busyScript();
  for (auto _ : state) {
    lab::ScriptedMusic music(script);
    scene(255);
    benchmark::ClobberMemory();
  }
  // One frame more than the script: its lines run out, Esc reads down.
  const auto frames = static_cast<double>(state.iterations() * (framesPerRun + 1));
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_mirrorWarpScene(benchmark::State& state) {
  runScene(state, mirrorWarpScene, [] {
    sineTables(40, 0);
    fillPicture();
  });
}
void BM_rippleScene(benchmark::State& state) {
  runScene(state, rippleScene, [] { prepareFor(2); });
}
void BM_blobScene(benchmark::State& state) {
  runScene(state, blobScene, [] { prepareFor(3); });
}
void BM_stripScene(benchmark::State& state) {
  runScene(state, stripScene, fillPicture);
}
void BM_barScene(benchmark::State& state) {
  runScene(state, barScene, [] { prepareFor(5); });
}
void BM_wireScene(benchmark::State& state) {
  runScene(state, wireScene, [] { prepareFor(6); });
}
void BM_edgeWireScene(benchmark::State& state) {
  runScene(state, edgeWireScene, [] { prepareFor(6); });
}
void BM_tileZoomScene(benchmark::State& state) {
  runScene(state, tileZoomScene, fillPicture);
}
void BM_coneThresholdScene(benchmark::State& state) {
  runScene(state, coneThresholdScene, [] {
    sineTables(99, 100);
    buildConeTable();
  });
}
void BM_coneBandScene(benchmark::State& state) {
  runScene(state, coneBandScene, [] { sineTables(99, 100); });
}
void BM_stripeScene(benchmark::State& state) {
  runScene(state, stripeScene, [] {});
}
void BM_interferenceScene(benchmark::State& state) {
  runScene(state, interferenceScene, [] { sineTables(99, 100); });
}

}  // namespace

BENCHMARK(BM_mirrorWarpScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rippleScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_blobScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stripScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_barScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wireScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edgeWireScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tileZoomScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_coneThresholdScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_coneBandScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stripeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_interferenceScene)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
