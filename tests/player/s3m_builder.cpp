/*
 * Builds S3M module images in memory. packS3mPattern turns rows of entries into packed pattern
 * bytes, and S3mSong::build lays header, tables, instrument headers, patterns and sample data one
 * after another. The tables stand before the blocks they point to, so build reserves them as zeros
 * and patches an entry once its block has a place. These pointers are file offsets divided by 16,
 * which is why a block is padded to a 16-byte boundary before its offset is taken.
 */
#include "tests/player/s3m_builder.h"

#include <algorithm>
#include <cstring>

namespace test {

namespace {

// Little-endian. Keeps the low 16 bits of value and overwrites bytes that must already exist, so
// callers resize before they patch.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16);
}

std::size_t alignTo16(std::vector<std::uint8_t>& out) {
  out.resize((out.size() + 15) & ~std::size_t{15}, 0);
  return out.size();
}

}  // namespace

std::vector<std::uint8_t> packS3mPattern(const std::vector<S3mRow>& rows, int rowEnds) {
  std::vector<std::uint8_t> out;
  for (int r = 0; r < rowEnds; ++r) {
    if (r < static_cast<int>(rows.size())) {
      for (const S3mEntry& e : rows[static_cast<std::size_t>(r)]) {
        // The low five bits hold the channel, the upper three tell which fields follow.
        // S3mEntry{0, 0x40, 1, 64, 'A', 3} packs to E0 40 01 40 01 03. An entry on channel 0 needs
        // at least one field, or its byte would be 0, the row end.
        std::uint8_t what = static_cast<std::uint8_t>(e.channel & 31);
        if (e.note >= 0) what |= 0x20;
        if (e.volume >= 0) what |= 0x40;
        if (e.command >= 0) what |= 0x80;
        out.push_back(what);
        if (e.note >= 0) {
          out.push_back(static_cast<std::uint8_t>(e.note));
          out.push_back(static_cast<std::uint8_t>(e.instrument));
        }
        if (e.volume >= 0) out.push_back(static_cast<std::uint8_t>(e.volume));
        if (e.command >= 0) {
          // Letters become 1 to 26. A raw byte from 65 to 90 cannot be given here, as it counts as
          // a letter.
          const int command =
              e.command >= 'A' && e.command <= 'Z' ? e.command - 'A' + 1 : e.command;
          out.push_back(static_cast<std::uint8_t>(command));
          out.push_back(static_cast<std::uint8_t>(e.info));
        }
      }
    }
    out.push_back(0);
  }
  return out;
}

std::uint32_t S3mInstrument::points() const {
  if (data.empty()) return length;
  // 400 bytes of 16-bit stereo data are 100 points.
  return static_cast<std::uint32_t>(data.size() / ((sixteenBit ? 2 : 1) * (stereo ? 2 : 1)));
}

std::array<std::uint8_t, 32> S3mSong::defaultChannels() {
  std::array<std::uint8_t, 32> settings;
  for (std::size_t c = 0; c < 32; ++c) settings[c] = c < 16 ? static_cast<std::uint8_t>(c) : 0xFF;
  return settings;
}

std::vector<std::uint8_t> S3mSong::build() const {
  std::vector<std::uint8_t> out(0x60, 0);
  std::memcpy(out.data(), name.data(), std::min<std::size_t>(name.size(), 28));
  out[0x1C] = 0x1A;
  out[0x1D] = 16;
  put16(out, 0x20, static_cast<std::uint32_t>(orders.size()));
  put16(out, 0x22, static_cast<std::uint32_t>(instruments.size()));
  put16(out, 0x24, static_cast<std::uint32_t>(patterns.size()));
  put16(out, 0x26, flags);
  put16(out, 0x28, tracker);
  put16(out, 0x2A, 2);
  std::memcpy(&out[0x2C], "SCRM", 4);
  out[0x30] = globalVolume;
  out[0x31] = speed;
  out[0x32] = tempo;
  out[0x33] = masterVolume;
  // Announces the 32 pan bytes behind the pattern table, so it has to agree with the insert below.
  out[0x35] = defaultPan ? 0xFC : 0;
  std::copy(channelSettings.begin(), channelSettings.end(), out.begin() + 0x40);
  out.insert(out.end(), orders.begin(), orders.end());
  const std::size_t instrumentTable = out.size();
  out.resize(out.size() + 2 * instruments.size(), 0);
  const std::size_t patternTable = out.size();
  out.resize(out.size() + 2 * patterns.size(), 0);
  if (defaultPan) out.insert(out.end(), pans.begin(), pans.end());

  // Offsets rather than pointers, since growing the vector may move its storage. The last loop
  // needs them to patch in the sample positions.
  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    const std::size_t at = alignTo16(out);
    headers.push_back(at);
    put16(out, instrumentTable + 2 * i, static_cast<std::uint32_t>(at / 16));
    out.resize(at + 80, 0);
    const S3mInstrument& in = instruments[i];
    out[at] = static_cast<std::uint8_t>(in.type);
    put32(out, at + 0x10, in.points());
    put32(out, at + 0x14, in.loopStart);
    put32(out, at + 0x18, in.loopEnd);
    out[at + 0x1C] = in.volume;
    out[at + 0x1F] = static_cast<std::uint8_t>((in.loop ? 1 : 0) | (in.stereo ? 2 : 0) |
                                               (in.sixteenBit ? 4 : 0));
    put32(out, at + 0x20, in.c2Speed);
    std::memcpy(&out[at + 0x30], in.name.data(), std::min<std::size_t>(in.name.size(), 28));
    std::memcpy(&out[at + 0x4C], "SCRS", 4);
  }
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const std::size_t at = alignTo16(out);
    put16(out, patternTable + 2 * p, static_cast<std::uint32_t>(at / 16));
    out.resize(at + 2, 0);
    put16(out, at, static_cast<std::uint32_t>(patterns[p].size()));
    out.insert(out.end(), patterns[p].begin(), patterns[p].end());
  }
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    const std::size_t at = alignTo16(out);
    // The sample's paragraph number has 24 bits: the low 16 go here, the high 8 to 0x0D. Offset
    // 0x123450 is paragraph 0x12345, stored as 0x2345 and 0x01.
    put16(out, headers[i] + 0x0E, static_cast<std::uint32_t>(at / 16));
    out[headers[i] + 0x0D] = static_cast<std::uint8_t>(at >> 20);
    out.insert(out.end(), instruments[i].data.begin(), instruments[i].data.end());
  }
  return out;
}

}  // namespace test
