// Time per frame of each scene of steps 10 to 21 on the scene lab's machine,
// where retrace waits cost nothing, so the figure is the scene's own work.
// Each iteration draws a run of frames, so work done on entry (the logo's
// picture, the diamonds' first fill) is spread over them as in the show.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "demo/flash_scene.h"
#include "demo/later_steps.h"
#include "demo/level_bar_scene.h"
#include "demo/main_sequence.h"
#include "demo/random_interlude.h"
#include "demo/ring_warp_scenes.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tools/demo-lab/lab_machine.h"
#include "tools/demo-lab/script.h"

namespace {

constexpr int scriptLines = 20;

// Busy levels on every channel, inside order 0.
std::vector<lab::ScriptLine> busyScript() {
  std::vector<lab::ScriptLine> script(scriptLines);
  for (int f = 0; f < scriptLines; ++f) {
    for (int c = 0; c < 16; ++c) {
      script[f].levels[c] = static_cast<std::uint8_t>((f * 37 + c * 13 + 7) % 65);
    }
  }
  return script;
}

void fillBuffers() {
  for (std::uint32_t i = 0; i < 65536; ++i) {
    pictureBuffer[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    backBuffer[i] = static_cast<std::uint8_t>((i * 40503u) >> 7);
  }
}

// `frames`: the frames one run draws: one per script line (two lines for an
// interlude frame, whose routine has an end test of its own) and one more
// after the lines run out, when Esc reads down.
void runScene(benchmark::State& state, void (*scene)(std::uint8_t), std::uint8_t endOrder,
              void (*prepare)(), int frames = scriptLines + 1) {
  lab::LabMachine machine(".");
  machine.load(lab::LabState{});
  randomLow = 0x1234;
  randomHigh = 0x5678;
  fillBuffers();
  prepare();
  const std::vector<lab::ScriptLine> script = busyScript();
  for (auto _ : state) {
    lab::ScriptedMusic music(script);
    scene(endOrder);
    benchmark::ClobberMemory();
  }
  const auto drawn = static_cast<double>(state.iterations() * frames);
  state.counters["fps"] = benchmark::Counter(drawn, benchmark::Counter::kIsRate);
  state.counters["per_frame"] =
      benchmark::Counter(drawn, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_diamondScene(benchmark::State& state) {
  runScene(state, diamondScene, 0, [] {});  // below 4: the diamonds circle every frame
}
void BM_triangleScene(benchmark::State& state) {
  runScene(state, triangleScene, 255, prepareStep11);
}
void BM_logoScene(benchmark::State& state) {
  runScene(state, logoScene, 255, prepareStep13);
}
void BM_crossingBarsScene(benchmark::State& state) {
  runScene(state, crossingBarsScene, 255, [] {});
}
void BM_columnRevealScene(benchmark::State& state) {
  runScene(state, columnRevealScene, 255, prepareStep14);
}
void BM_jumpingSquareScene(benchmark::State& state) {
  runScene(state, jumpingSquareScene, 255, [] { squareShift = 9; });
}
void BM_randomInterlude(benchmark::State& state) {
  runScene(
      state, randomInterlude, 255, [] {}, scriptLines / 2 + 1);
}
void BM_ringScene(benchmark::State& state) {
  runScene(state, ringScene, 255, prepareStep16);
}
void BM_warpScene(benchmark::State& state) {
  runScene(state, warpScene, 255, prepareStep17);
}
void BM_levelBarScene(benchmark::State& state) {
  runScene(state, levelBarScene, 255, prepareStep19);
}
void BM_flashScene(benchmark::State& state) {
  runScene(state, flashScene, 255, prepareFlashPictures);
}

}  // namespace

BENCHMARK(BM_diamondScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_triangleScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_logoScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_crossingBarsScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_columnRevealScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_jumpingSquareScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_randomInterlude)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ringScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_warpScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_levelBarScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_flashScene)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
