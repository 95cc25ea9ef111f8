/*
 * Builds a one-pattern, one-instrument module in memory, packs it and writes it into the data
 * folder, so a test can run the show's own loading path. Silent songs keep the same sample and 64
 * rows, just without notes.
 */
#include "tests/demo/show_song.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "tests/player/s3m_builder.h"
#include "tools/qzk/packer.h"

namespace test {

void writeShowSong(const std::filesystem::path& dataDir, SongNotes notes) {
  S3mSong song;
  song.name = "show test song";
  S3mInstrument tone;
  for (int i = 0; i < 256; ++i) {
    // The step is 2 pi / 64, so 256 samples hold four whole periods and the loop joins smoothly;
    // values stay within 28..228.
    tone.data.push_back(
        static_cast<std::uint8_t>(128 + std::lround(100 * std::sin(i * 0.0981748))));
  }
  tone.loop = true;
  tone.loopStart = 0;
  tone.loopEnd = 256;
  song.instruments.push_back(tone);
  std::vector<S3mRow> rows(64);
  for (int r = 0; notes == SongNotes::loud && r < 64; r += 4) {
    for (int c = 0; c < 8; ++c) rows[r].push_back({c, 0x40 + (r / 4) % 12, 1, 64});
  }
  song.patterns.push_back(packS3mPattern(rows));
  const std::vector<std::uint8_t> module = song.build();
  const std::vector<std::uint8_t> packed = qzk::packFile(module);
  std::ofstream out(dataDir / "vorlek2.s3m", std::ios::binary);
  out.write(reinterpret_cast<const char*>(packed.data()),
            static_cast<std::streamsize>(packed.size()));
  if (!out) throw std::runtime_error("cannot write the test song");
}

}  // namespace test
