// The replay's cost: the interrupt's own work (rows, effects, voice output)
// on a dense song, with and without the emulated card mixing the result.
// bench/compare-openmpt.sh times whole renders against openmpt123.
#include <benchmark/benchmark.h>

#include <fstream>
#include <mutex>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "player/module_player.h"
#include "player/replay/replay.h"
#include "player/ultrasnd.h"
#include "tests/player/s3m_builder.h"

namespace {

// Sixteen channels, a note on every channel every other row, each with one
// of the commands that work on every tick.
std::vector<std::uint8_t> denseSong() {
  const int commands[][2] = {{'H', 0x46}, {'J', 0x37}, {'R', 0x58}, {'D', 0x02},
                             {'Q', 0x43}, {'G', 0x08}, {'K', 0x20}, {'E', 0x04}};
  std::vector<test::S3mRow> rows(64);
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 16; ++c) {
      const auto& [command, info] = commands[(r + c) % 8];
      const int note = (r % 2 == 0) ? 0x30 + ((r + c) % 3) * 0x10 + (c % 12) : -1;
      rows[static_cast<std::size_t>(r)].push_back({c, note, 1 + c % 2, 48, command, info});
    }
  }
  test::S3mSong song;
  song.patterns = {test::packS3mPattern(rows)};
  for (int i = 0; i < 2; ++i) {
    test::S3mInstrument in;
    in.data.resize(8000);
    for (std::size_t k = 0; k < in.data.size(); ++k)
      in.data[k] = static_cast<std::uint8_t>(k * (5 + i));
    in.loop = true;
    in.loopStart = 2000;
    in.loopEnd = 8000;
    song.instruments.push_back(in);
  }
  song.speed = 3;
  return song.build();
}

// A machine with the dense song loaded, by programmed I/O.
class LoadedSong {
 public:
  LoadedSong() {
    const auto bytes = denseSong();
    std::ofstream(folder_.path() / "dense.s3m", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    platform::Machine::Config config;
    config.dos.dataDir = folder_.path();
    config.dos.ultrasnd = "220,0,0,5,5";
    machine_ = std::make_unique<platform::Machine>(config);
    binding_ = std::make_unique<pc::MachineBinding>(*machine_);
    setCardIrq(ultrasndIrq());
    setCardDma(ultrasndDma());
    setCardPort(ultrasndPort());
    loaded_ = loadModule("dense.s3m", 0, 0) == loadOk;
  }
  ~LoadedSong() {
    stopPlayback();
    freeModule();
  }
  bool loaded() const { return loaded_; }
  platform::Machine& machine() { return *machine_; }

 private:
  platform::TemporaryFolder folder_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
  bool loaded_ = false;
};

// One emulated second of the song (1250 interrupts) on the card, with the
// card mixing its output as a render to a file has it do.
void BM_SecondOfSongOnTheCard(benchmark::State& state) {
  LoadedSong song;
  if (!song.loaded()) {
    state.SkipWithError("the song does not load");
    return;
  }
  std::int64_t samples = 0;
  {
    std::lock_guard lock(song.machine().busLock());
    song.machine().gf1().setAudioSink(
        [&samples](const std::int16_t* stereo, std::size_t n, double) {
          for (std::size_t i = 0; i < 2 * n; ++i) samples += stereo[i];
        });
  }
  startPlayback(255, 36, 1);
  platform::Time t = song.machine().clock().now();
  for (auto _ : state) {
    t += platform::psPerSecond;
    song.machine().waitUntil(t);
  }
  benchmark::DoNotOptimize(samples);
  // Emulated seconds per second: how many times faster than real time.
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SecondOfSongOnTheCard)->Unit(benchmark::kMillisecond);

// The interrupt alone: the card's ports lead nowhere (base port 0), so this
// is the replay's own work per interrupt, ticks and card passes included.
void BM_InterruptWithoutTheCard(benchmark::State& state) {
  LoadedSong song;
  if (!song.loaded()) {
    state.SkipWithError("the song does not load");
    return;
  }
  startPlayback(255, 36, 0);
  cardPort = 0;
  std::lock_guard lock(song.machine().busLock());
  for (auto _ : state) song.machine().cpu().callVector(0x08);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InterruptWithoutTheCard);

}  // namespace

BENCHMARK_MAIN();
