// Time per frame of every scene of the show, in the timeline's order, on the
// scene lab's machine: retrace waits cost nothing there, so the figure is the
// scene's own work. Each iteration draws a run of frames, so work done on
// entry (the logo's picture, the diamonds' first fill) is spread over them as
// in the show.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "demo/extended_math.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/bar_scene.h"
#include "demo/scenes/blob_scene.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/flash_scene.h"
#include "demo/scenes/interference_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/level_bar_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "demo/scenes/random_interlude.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "demo/scenes/ripple_scene.h"
#include "demo/scenes/strip_scene.h"
#include "demo/scenes/stripe_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/scenes/wire_scene.h"
#include "state/show_state.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tools/demo-lab/lab_machine.h"
#include "tools/demo-lab/script.h"

namespace {

// The length of one run. The frame counts given to runScene follow from it: 21 for a scene that
// draws one frame per line, 11 for the interlude.
constexpr int scriptLines = 20;

// Busy levels on every channel, inside order 0.
std::vector<lab::ScriptLine> busyScript() {
  // Fields not set below keep the defaults of ScriptLine.
  std::vector<lab::ScriptLine> script(scriptLines);
  for (int f = 0; f < scriptLines; ++f) {
    script[f].row = static_cast<std::uint8_t>(f * 7 % 64);
    for (int c = 0; c < 16; ++c)
      script[f].levels[c] = static_cast<std::uint8_t>((f * 11 + c * 23) % 65);
  }
  return script;
}

// Fills both buffers with a fixed, uneven pattern, the same for every benchmark. The products wrap
// at 32 bits and the cast keeps the low byte of the shifted value: byte 1 is 187 in the picture
// buffer and 60 in the back buffer.
void fillBuffers() {
  for (std::uint32_t i = 0; i < bufferBytes; ++i) {
    pictureBuffer[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    backBuffer[i] = static_cast<std::uint8_t>((i * 40503u) >> 7);
  }
}

// The tables the timeline gives each scene before it runs.
void sineTables(int amplitude, int offset) {
  for (int k = 0; k < 256; ++k) {
    // The offset also picks the second table's curve. With 0, as in sineTables(40, 0), it comes
    // from cosine256; with any other, as in sineTables(99, 100), both tables hold the same values.
    waveTable1[k] = static_cast<std::int16_t>(sine256(amplitude, k) + offset);
    waveTable2[k] = static_cast<std::int16_t>(offset == 0 ? cosine256(amplitude, k)
                                                          : sine256(amplitude, k) + offset);
  }
}

// Steps count from 1 and the array from 0, so step 2 runs timelineSteps[1].prepare. The index is
// not checked: step must be at least 1 and within the array.
void prepareFor(int step) {
  timelineSteps[step - 1].prepare();
}

// `frames`: the frames one run draws: one per script line (two lines for an
// interlude frame, whose routine has an end test of its own) and one more
// after the lines run out, when Esc reads down.
void runScene(benchmark::State& state, void (*scene)(std::uint8_t), std::uint8_t endOrder,
              void (*prepare)(), int frames = scriptLines + 1) {
  lab::LabMachine machine(".");
  // A fixed start for the random numbers, set before prepare so that both it and the scene begin
  // from the same state in every call. It is not set again between iterations.
  randomLow = 0x1234;
  randomHigh = 0x5678;
  fillBuffers();
  // After the fill, so that anything prepare writes to the buffers is still there when the scene
  // starts. It runs once, outside the timed loop; later iterations go on from what the run before
  // left.
  prepare();
  const std::vector<lab::ScriptLine> script = busyScript();
  for (auto _ : state) {
    // A new object for each run, since the scene ends by using up the script's lines. Making and
    // dropping it is part of the measured time.
    lab::ScriptedMusic music(script);
    scene(endOrder);
    // The scene's results go to memory that nothing here reads; this makes the compiler treat
    // those writes as needed.
    benchmark::ClobberMemory();
  }
  // Worked out, not counted: 100 iterations of 21 frames give 2100. A scene that draws another
  // number per run must pass its own `frames`, or both counters are off.
  const auto drawn = static_cast<double>(state.iterations() * frames);
  state.counters["fps"] = benchmark::Counter(drawn, benchmark::Counter::kIsRate);
  // The inverted rate is seconds per frame: 2100 frames in 0.7 s give 3000 fps and about 0.00033 s
  // here.
  state.counters["per_frame"] =
      benchmark::Counter(drawn, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The script stays in order 0, far below the end order of 255, so the script's length decides when
// the run ends.
void BM_mirrorWarpScene(benchmark::State& state) {
  runScene(state, mirrorWarpScene, 255, [] { sineTables(40, 0); });
}
void BM_rippleScene(benchmark::State& state) {
  runScene(state, rippleScene, 255, [] { prepareFor(2); });
}
void BM_blobScene(benchmark::State& state) {
  runScene(state, blobScene, 255, [] { prepareFor(3); });
}
void BM_stripScene(benchmark::State& state) {
  runScene(state, stripScene, 255, [] {});
}
void BM_barScene(benchmark::State& state) {
  runScene(state, barScene, 255, [] { prepareFor(5); });
}
void BM_wireScene(benchmark::State& state) {
  runScene(state, wireScene, 255, [] { prepareFor(6); });
}
void BM_tileZoomScene(benchmark::State& state) {
  runScene(state, tileZoomScene, 255, [] {});
}
// The cone table is built in prepare, so its cost is not in the figure.
void BM_coneThresholdScene(benchmark::State& state) {
  runScene(state, coneThresholdScene, 255, [] {
    sineTables(99, 100);
    buildConeTable();
  });
}
void BM_stripeScene(benchmark::State& state) {
  runScene(state, stripeScene, 255, [] {});
}
void BM_interferenceScene(benchmark::State& state) {
  runScene(state, interferenceScene, 255, [] { sineTables(99, 100); });
}
void BM_diamondScene(benchmark::State& state) {
  runScene(state, diamondScene, 0, [] {});  // below 4: the diamonds circle every frame
}
void BM_coneBandScene(benchmark::State& state) {
  runScene(state, coneBandScene, 255, [] { sineTables(99, 100); });
}
void BM_triangleScene(benchmark::State& state) {
  runScene(state, triangleScene, 255, [] { prepareFor(11); });
}
void BM_logoScene(benchmark::State& state) {
  runScene(state, logoScene, 255, [] { prepareFor(13); });
}
void BM_crossingBarsScene(benchmark::State& state) {
  runScene(state, crossingBarsScene, 255, [] {});
}
void BM_columnRevealScene(benchmark::State& state) {
  runScene(state, columnRevealScene, 255, [] { prepareFor(14); });
}
// The shift is set before the first run only, not before each one.
void BM_jumpingSquareScene(benchmark::State& state) {
  runScene(state, jumpingSquareScene, 255, [] { squareShift = 9; });
}
// Two lines per frame make 20 / 2 + 1 = 11 frames a run; the default of 21 would nearly double the
// reported fps.
void BM_randomInterlude(benchmark::State& state) {
  runScene(
      state, randomInterlude, 255, [] {}, scriptLines / 2 + 1);
}
void BM_ringScene(benchmark::State& state) {
  runScene(state, ringScene, 255, [] { prepareFor(16); });
}
void BM_warpScene(benchmark::State& state) {
  runScene(state, warpScene, 255, [] { prepareFor(17); });
}
// Uses the same preparation as BM_wireScene, so a change to step 6 moves both figures.
void BM_edgeWireScene(benchmark::State& state) {
  runScene(state, edgeWireScene, 255, [] { prepareFor(6); });
}
void BM_levelBarScene(benchmark::State& state) {
  runScene(state, levelBarScene, 255, [] { prepareFor(19); });
}
// The pictures are made once before the timing starts, so only showing them is measured.
void BM_flashScene(benchmark::State& state) {
  runScene(state, flashScene, 255, prepareFlashPictures);
}

}  // namespace

// The unit applies to the library's time columns, which are for a whole run of frames; the time of
// a single frame is in per_frame.
BENCHMARK(BM_mirrorWarpScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rippleScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_blobScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_stripScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_barScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_wireScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tileZoomScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_coneThresholdScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_stripeScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_interferenceScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_diamondScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_coneBandScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_triangleScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_logoScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_crossingBarsScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_columnRevealScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_jumpingSquareScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_randomInterlude)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ringScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_warpScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_edgeWireScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_levelBarScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_flashScene)->Unit(benchmark::kMicrosecond);

// Supplies main, which also reads the library's options: --benchmark_filter=BM_logoScene runs that
// scene alone.
BENCHMARK_MAIN();
