/*
 * Turns the player's global song and the card's memory into files, so that one load can be studied
 * offline. writeSongDump drives it: the load result and header fields become JSON, while patterns,
 * instrument records and card memory are copied raw. The lengths of patterns and records are
 * worked out from their own contents by packedPatternBytes and instrumentRecordBytes. Every file
 * goes through writeFile, whose exception ends the dump and leaves the files already written. The
 * song must still be loaded when the dump is made, because its pointers are followed here.
 */
#include "tools/s3m-inspect/song_dump.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "player/card.h"
#include "player/module_player.h"
#include "player/song.h"

namespace inspect {

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::uint8_t* bytes, std::size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  // Closing flushes what is still buffered, so the check comes after it: a full disk may show only
  // now. A failed open leaves the stream failed too and ends in the same exception.
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot write it");
}

void writeJson(const fs::path& path, const nlohmann::json& json) {
  const std::string text = json.dump(2) + "\n";
  writeFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

template <typename Array>
nlohmann::json list(const Array& values, std::size_t count) {
  // Made an array explicitly, since a default json value is null and a count of 0 must give [].
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) out.push_back(values[i]);
  return out;
}

std::string hex(const char* bytes, std::size_t count) {
  std::string out;
  char digits[3];
  for (std::size_t i = 0; i < count; ++i) {
    // Without the cast, a signed char of 0x80 would widen to ffffff80 and be cut to "ff" by the
    // three-byte buffer; with it the result is "80".
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
    out += digits;
  }
  return out;
}

// The name goes out as hex because its bytes need not be UTF-8, and dump() throws on text that is
// not.
nlohmann::json header() {
  const SongHeader& s = song;
  return {
      {"nameHex", hex(s.name, 28)},
      {"formatKind", s.formatKind},
      {"instrumentCount", s.instrumentCount},
      {"headerOrderCount", s.headerOrderCount},
      {"orderCount", s.orderCount},
      {"orders", list(s.orders, s.orderCount)},
      {"headerPatternCount", s.headerPatternCount},
      {"patternsReferenced", s.patternsReferenced},
      {"patternBytes", s.patternBytes},
      {"instrumentBytes", s.instrumentBytes},
      {"cardBanks", list(s.cardBanks, s.cardBanks.size())},
      {"channelsUsed", s.channelsUsed},
      {"headerChannels", s.headerChannels},
      {"linearFrequency", s.linearFrequency},
      {"restartPosition", s.restartPosition},
      {"initialGlobalVolume", s.initialGlobalVolume},
      {"initialSpeed", s.initialSpeed},
      {"initialTempo", s.initialTempo},
      {"stereo", s.stereo},
      {"fastVolumeSlides", s.fastVolumeSlides},
      {"tempoMode", s.tempoMode},
      {"maxPeriod", s.maxPeriod},
      {"minPeriod", s.minPeriod},
      {"initialPan", list(s.initialPan, s.initialPan.size())},
      {"channelMap", list(s.channelMap, s.channelMap.size())},
      {"activeVoices", s.activeVoices},
      {"frequencyConstant", s.frequencyConstant},
  };
}

std::size_t instrumentRecordBytes(const std::uint8_t* record) {
  const auto instrument = loadRecord<InstrumentRecord>(record);
  // The sample records follow the instrument record directly: three samples add 3 *
  // sizeof(SampleRecord), and kind 1 adds a fixed extension on top.
  std::size_t bytes = sizeof(InstrumentRecord) + instrument.sampleCount * sizeof(SampleRecord);
  if (instrument.kind == 1) bytes += extendedInstrumentBytes;
  return bytes;
}

}  // namespace

std::size_t packedPatternBytes(const std::uint8_t* pattern) {
  const std::uint8_t* at = pattern;
  for (int row = 0; row < rowsPerPattern; ++row) {
    // A zero byte ends a row, so an empty row still takes one byte. The walk has no length to stop
    // it: the pattern must hold all its row ends.
    while (const std::uint8_t what = *at++) {
      if (what & cellHasNote) at += 2;
      // The command byte itself says whether a parameter follows, so it is read before stepping
      // over it, and only once the note's two bytes are passed. A cell with note, command,
      // parameter and volume takes 1 + 2 + 2 + 1 = 6 bytes.
      if (what & cellHasCommand) at += (*at & commandHasParameter) ? 2 : 1;
      if (what & cellHasVolume) at += 1;
    }
  }
  return static_cast<std::size_t>(at - pattern);
}

std::vector<std::uint8_t> readCardMemory(std::uint32_t bytes) {
  std::vector<std::uint8_t> memory(bytes);
  for (std::uint32_t a = 0; a < bytes; ++a) memory[a] = gusPeek(a);
  return memory;
}

void writeSongDump(const fs::path& dir, std::uint8_t result) {
  fs::create_directories(dir / "patterns");
  writeJson(dir / "result.json", {{"loadResult", result},
                                  {"moduleBytes", moduleBytes()},
                                  {"cardMemoryUsed", cardMemoryUsed()}});
  writeJson(dir / "header.json", header());

  for (std::size_t p = 0; p < song.headerPatternCount && p < song.patterns.size(); ++p) {
    const std::uint8_t* pattern = song.patterns[p];
    // Files are numbered by pattern index, so a missing pattern leaves a gap: without pattern 1,
    // 000.bin is followed by 002.bin.
    if (!pattern) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%03zu.bin", p);
    writeFile(dir / "patterns" / name, pattern, packedPatternBytes(pattern));
  }

  std::vector<std::uint8_t> records;
  for (std::size_t i = 0; i < song.instrumentCount && i < song.instruments.size(); ++i) {
    const std::uint8_t* record = song.instruments[i];
    // Missing instruments leave no gap here: the records are packed end to end, so a place in the
    // file is not an instrument number.
    if (!record) continue;
    records.insert(records.end(), record, record + instrumentRecordBytes(record));
  }
  writeFile(dir / "instruments.bin", records.data(), records.size());

  const auto card = readCardMemory(cardMemoryUsed());
  writeFile(dir / "card.bin", card.data(), card.size());
}

}  // namespace inspect
