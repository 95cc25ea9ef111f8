// Decoding and packing speed of the packed files, and the packer's sizes
// beside gzip -9 and xz -9 on the same inputs (counters qzk, gzip9, xz9).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "packed/packed_file.h"
#include "packed/packed_stream.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "tools/qzk/packer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Makes four synthetic inputs of equal size, packs them with the project's own packer, and times
// both the packing and the ways of reading the result back. A benchmark first asks the shared
// Bench for a packed file; Bench puts it in a temporary folder that serves as the emulated PC's
// data directory, and the packed-file routines then open it by its bare name. The inputs come from
// fixed seeds, so figures from different runs compare the same bytes. The benchmarks of the real
// song skip themselves with an error when that file cannot be copied in.
constexpr std::size_t inputBytes = 300000;

// The sequence of std::mt19937 is fixed by the C++ standard, and the plain modulo keeps the
// results equal across libraries, which a standard distribution would not promise. The limit must
// not be 0.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t next(std::uint32_t limit) { return static_cast<std::uint32_t>(engine_() % limit); }

 private:
  std::mt19937 engine_;
};

// Laid out like a tracker module: a header, instrument records, packed
// pattern rows, then 8-bit samples (tones with a little noise, some drums).
Bytes moduleLike() {
  Random r(1);
  // The patterns start at byte 2640: 96 of header, 64 orders and 31 records of 80 bytes.
  Bytes out(96, 0);
  for (int i = 0; i < 64; ++i) out.push_back(static_cast<std::uint8_t>(r.next(20)));
  for (int i = 0; i < 31; ++i) {
    Bytes record(80, 0);
    record[0] = 1;
    for (int k = 0; k < 12; ++k) record[48 + k] = static_cast<std::uint8_t>('a' + r.next(26));
    record[16] = static_cast<std::uint8_t>(r.next(256));
    record[17] = static_cast<std::uint8_t>(r.next(64));
    record[28] = 64;
    out.insert(out.end(), record.begin(), record.end());
  }
  for (int pattern = 0; pattern < 40; ++pattern) {
    for (int row = 0; row < 64; ++row) {
      for (int channel = 0; channel < 6; ++channel) {
        // A third of the channels get an entry of four bytes, so a row averages 6 / 3 * 4 + 1 = 9
        // bytes and the 2560 rows about 23 KB. Samples fill the rest, over nine tenths of the
        // input.
        if (r.next(3) != 0) continue;
        // The two flag bits keep this byte from being 0, the value that ends a row; channel 5
        // gives 0x65.
        out.push_back(static_cast<std::uint8_t>(0x20 | 0x40 | channel));
        out.push_back(static_cast<std::uint8_t>(0x30 + r.next(4) * 16 + r.next(12)));
        out.push_back(static_cast<std::uint8_t>(1 + channel));
        out.push_back(static_cast<std::uint8_t>(r.next(5) * 16));
      }
      out.push_back(0);
    }
  }
  int sample = 0;
  while (out.size() < inputBytes) {
    const bool drum = sample++ % 4 == 3;
    const double period = 8 + r.next(60);
    const std::size_t length = 2000 + r.next(12000);
    for (std::size_t i = 0; i < length; ++i) {
      const double fade = std::exp(-static_cast<double>(i) / (drum ? 800.0 : 6000.0));
      const double tone = drum ? (static_cast<double>(r.next(200)) - 100.0)
                               : 90.0 * std::sin(6.2831853 * static_cast<double>(i) / period);
      const double noise = static_cast<double>(r.next(5)) - 2.0;
      // The sum cannot leave the byte: a drum spans -100 to 99 and the noise -2 to 2, so the
      // result stays within 26 to 229, and a tone stays closer to 128.
      out.push_back(static_cast<std::uint8_t>(128 + static_cast<int>(tone * fade + noise)));
    }
  }
  // The last sample usually runs past the end. The exact size matters, as decodeWhole computes its
  // read position from inputBytes.
  out.resize(inputBytes);
  return out;
}

Bytes textLike() {
  static const char* words[] = {"the ",   "music ", "plays ", "on ",     "a ",      "card ",
                                "and ",   "every ", "scene ", "turns ",  "with ",   "it, ",
                                "while ", "order ", "rows ",  "follow ", "slowly ", ".\n"};
  Random r(2);
  Bytes out;
  while (out.size() < inputBytes) {
    // The limit must equal the number of words in the table, 18.
    const std::string w = words[r.next(18)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(inputBytes);
  return out;
}

// Run-length coded picture rows: short runs, plain bytes, gradients.
Bytes pictureLike() {
  Random r(3);
  Bytes out;
  int shade = 0;
  while (out.size() < inputBytes) {
    // The shade drifts by -3 to 3 and the mask wraps it within 0 to 63: from 1, a step of -3 gives
    // -2, which becomes 62.
    shade = (shade + static_cast<int>(r.next(7)) - 3) & 0x3F;
    if (r.next(3) == 0) {
      // Run marks span 0xC1 to 0xD4, while the bytes pushed below reach at most 63 + 64 = 127, so
      // a plain byte never looks like a mark.
      out.push_back(static_cast<std::uint8_t>(0xC0 | (1 + r.next(20))));
    }
    out.push_back(static_cast<std::uint8_t>(shade + (r.next(4) == 0 ? 64 : 0)));
  }
  out.resize(inputBytes);
  return out;
}

Bytes randomBytes() {
  Random r(4);
  Bytes out(inputBytes);
  for (auto& b : out) b = static_cast<std::uint8_t>(r.next(256));
  return out;
}

// The first call builds all four inputs, whichever kind it asks for, and the references stay valid
// until the program exits. The kind must be 0 to 3, in the order of kindNames.
const Bytes& input(int kind) {
  static const Bytes inputs[] = {moduleLike(), textLike(), pictureLike(), randomBytes()};
  return inputs[kind];
}
const char* const kindNames[] = {"module", "text", "picture", "random"};

// An emulated PC with the packed inputs in its current directory.
class Bench {
 public:
  static Bench& get() {
    static Bench bench;
    return bench;
  }
  std::string store(int kind) {
    const std::string name = std::string(kindNames[kind]) + ".qzk";
    // The library may call a benchmark function several times while it settles the iteration
    // count; the check keeps those calls from packing the same input again.
    if (!fs::exists(folder_.path() / name)) {
      const Bytes packed = qzk::packFile(input(kind));
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before a benchmark opens it.
      std::ofstream(folder_.path() / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(packed.data()),
                 static_cast<std::streamsize>(packed.size()));
    }
    return name;
  }
  const fs::path& folder() const { return folder_.path(); }
  // The show's packed song from the build's data folder (beside bin/), copied
  // in as song.qzk; empty when the build has made none.
  std::string storeSong() {
    // On Linux this link names the running program. The first parent_path drops the program's name
    // and the second drops bin, so build/bin/x leads to build/data.
    const fs::path song =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data" / "vorlek2.s3m";
    std::error_code ec;
    // With an error code, copy_file reports a missing song by returning false instead of throwing.
    // A copy already made ends the test early.
    if (!fs::exists(folder_.path() / "song.qzk") &&
        !fs::copy_file(song, folder_.path() / "song.qzk", ec)) {
      return "";
    }
    return "song.qzk";
  }

 private:
  Bench() {
    platform::Machine::Config config;
    config.dos.dataDir = folder_.path();
    machine_ = std::make_unique<platform::Machine>(config);
    binding_ = std::make_unique<pc::MachineBinding>(*machine_);
  }
  // Members are destroyed in reverse order, so the binding goes first, then the machine, and the
  // folder only after the machine that uses it.
  platform::TemporaryFolder folder_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};

// One read of the last 65535 bytes decodes the whole 300 KB stream.
void decodeWhole(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string name = Bench::get().store(kind);
  PackedFile file;
  packedAssign(file, name);
  packedReset(file);
  Bytes buffer(65535);
  for (auto _ : state) {
    // The read starts at 300000 - 65535 = 234465. The rate below counts all inputBytes, since the
    // bytes before that point must be decoded to reach it.
    decodeRange(file, inputBytes - 65535, 65535, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  packedClose(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputBytes));
  state.SetLabel(kindNames[kind]);
}
// Both ends of the range are included, so it covers kinds 0 to 3.
BENCHMARK(decodeWhole)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The start-up's unpacking of the module: 768-byte reads, each going on from
// the one before.
void unpackModule(benchmark::State& state) {
  const std::string name = Bench::get().store(0);
  for (auto _ : state) unpackToFile("c:\\module.tmp", name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputBytes));
}
BENCHMARK(unpackModule)->Unit(benchmark::kMillisecond);

// The show's song read whole in pieces of 65535 bytes, each going on from the
// one before.
void decodeSong(benchmark::State& state) {
  const std::string name = Bench::get().storeSong();
  if (name.empty()) return state.SkipWithError("no data/vorlek2.s3m beside bin/");
  Bytes buffer(65535);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    PackedFile file;
    packedAssign(file, name);
    packedReset(file);
    std::uint16_t n = 0;
    do {
      packedRead(file, buffer.data(), 65535, n);
      bytes += n;
    } while (n == 65535);
    // A short read marks the end. A song of exactly 131070 bytes would take three reads, the last
    // one returning 0.
    packedClose(file);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(decodeSong)->Unit(benchmark::kMillisecond);

// The reads of the start-up's unpacking of the show's song (768-byte pieces,
// each going on from the one before), without the writing.
void readSongInPieces(benchmark::State& state) {
  const std::string name = Bench::get().storeSong();
  if (name.empty()) return state.SkipWithError("no data/vorlek2.s3m beside bin/");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    PackedFile file;
    packedAssign(file, name);
    packedReset(file);
    readPieces(file, [&bytes](std::uint16_t n) { bytes += n; });
    packedClose(file);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(readSongInPieces)->Unit(benchmark::kMillisecond);

// The start-up's unpacking of the show's song.
void unpackSong(benchmark::State& state) {
  const std::string name = Bench::get().storeSong();
  if (name.empty()) return state.SkipWithError("no data/vorlek2.s3m beside bin/");
  for (auto _ : state) unpackToFile("c:\\song.tmp", name);
}
BENCHMARK(unpackSong)->Unit(benchmark::kMillisecond);

// Returns the packed size in bytes as counted by wc, or 0 when the pipe does not open or yields no
// number. The plain file is overwritten on each call.
std::size_t externalSize(const std::string& command, const Bytes& data) {
  const fs::path plain = Bench::get().folder() / "plain.bin";
  std::ofstream(plain, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  FILE* pipe = popen((command + " -c '" + plain.string() + "' | wc -c").c_str(), "r");
  if (!pipe) return 0;
  unsigned long size = 0;
  if (std::fscanf(pipe, "%lu", &size) != 1) size = 0;
  pclose(pipe);
  return size;
}

void pack(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const Bytes& data = input(kind);
  std::size_t packed = 0;
  for (auto _ : state) packed = qzk::packFile(data).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["qzk"] = static_cast<double>(packed);
  // The outside tools run after the timing loop has ended, so they add nothing to the packing
  // time.
  state.counters["gzip9"] = static_cast<double>(externalSize("gzip -9", data));
  state.counters["xz9"] = static_cast<double>(externalSize("xz -9", data));
  state.SetLabel(kindNames[kind]);
}
BENCHMARK(pack)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Small inputs, one after another through one Packer as the fuzzer packs
// them: its tables are kept, so each input costs only its own bytes' work.
void packSmall(benchmark::State& state) {
  Bytes data(static_cast<std::size_t>(state.range(0)));
  std::uint32_t x = 12345;
  for (std::uint8_t& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>((x >> 16) % 24);  // some repeats, some literals
  }
  qzk::Packer packer;
  for (auto _ : state) benchmark::DoNotOptimize(packer.packFile(data).size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(packSmall)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
