/*
 * Describes the song the player holds and measures how long it plays. summarizeSong copies the
 * global song's fields and instrument records into a SongSummary, and goes back to the module file
 * only for the tracker's name; summaryText and summaryJson then format that struct without
 * touching the player. replayLength drives the replay itself, and the caller hands its result to
 * summarizeSong. A module must have been loaded before either of these two is called.
 */
#include "tools/s3m-inspect/song_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "player/replay/replay.h"
#include "player/song.h"

namespace inspect {

namespace {

// Emulated seconds, not real ones. summaryText words this limit as "an hour", so the two must
// change together.
constexpr double longestSongSeconds = 3600;
// Just enough to reach the end of the "SCRM" mark at 0x2C..0x2F.
constexpr std::size_t headerBytes = 0x30;

std::vector<std::uint8_t> fileStart(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(headerBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short file gives fewer bytes and one that cannot be opened gives none; trackerName answers
  // both with an empty name.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// The name fields may fill their whole width without a closing zero, so the length is bounded by
// the field's size.
std::string trimmed(const char* text, std::size_t size) {
  std::string out(text, strnlen(text, size));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const char* loopName(int mode) {
  switch (mode) {
    case 1:
      return "forward";
    case 2:
      return "back and forth";
    default:
      return "none";
  }
}

// Rounds to hundredths before splitting, so that a carry reaches the minutes: 59.996 s becomes
// 6000 hundredths and prints as 1:00.00, never as 0:60.00.
std::string clock(double seconds) {
  const auto hundredths = static_cast<long>(std::lround(seconds * 100));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

}  // namespace

std::string trackerName(const std::vector<std::uint8_t>& start) {
  if (start.size() < headerBytes || !std::equal(start.begin() + 0x2C, start.begin() + 0x30, "SCRM"))
    return {};
  // Little-endian: the bytes 0x20, 0x13 make 0x1320, which is kind 1 and version 3.20, so "Scream
  // Tracker 3.20".
  const unsigned made = start[0x28] | unsigned{start[0x29]} << 8;
  // The high nibble names the tracker, the rest its version as hex digits.
  static constexpr const char* trackers[] = {nullptr,           "Scream Tracker", "Imago Orpheus",
                                             "Impulse Tracker", "Schism Tracker", "OpenMPT"};
  const unsigned kind = made >> 12;
  char text[64];
  // Kind 0 has no name in the table, and kinds past its end must not index it; both show the raw
  // number instead.
  if (kind == 0 || kind >= std::size(trackers)) {
    std::snprintf(text, sizeof text, "an unknown tracker (0x%04x)", made);
  } else {
    std::snprintf(text, sizeof text, "%s %x.%02x", trackers[kind], made >> 8 & 0xF, made & 0xFF);
  }
  return text;
}

// Steps the clock from event to event and looks at the loop count after each, so the time returned
// is that of the event at which the count left 0. The replay is stopped on both ways out of the
// loop.
std::optional<double> replayLength(platform::Machine& machine) {
  const platform::Time begin = machine.clock().now();
  const auto end = begin + static_cast<platform::Time>(longestSongSeconds *
                                                       static_cast<double>(platform::psPerSecond));
  startPlayback(255, 36, 1);
  std::optional<double> seconds;
  for (;;) {
    const platform::Time now = machine.clock().now();
    if (now >= end) break;
    // The wait is bounded by what is left of the hour, so the clock is not asked to run past the
    // end.
    machine.waitForNextEvent(end, end - now);
    if (loopCount() != 0) {
      seconds = static_cast<double>(machine.clock().now() - begin) /
                static_cast<double>(platform::psPerSecond);
      break;
    }
  }
  stopPlayback();
  return seconds;
}

SongSummary summarizeSong(const std::filesystem::path& file, const std::string& shownName,
                          std::optional<double> seconds) {
  const SongHeader& s = song;
  SongSummary summary;
  summary.file = shownName;
  summary.title = trimmed(s.name, sizeof s.name);
  summary.tracker = trackerName(fileStart(file));
  summary.channelsUsed = s.channelsUsed;
  summary.channelsEnabled = s.headerChannels;
  summary.stereo = s.stereo != 0;
  summary.orders = s.orderCount;
  summary.patternsPlayed = s.patternsReferenced;
  summary.patternsInFile = s.headerPatternCount;
  summary.speed = s.initialSpeed;
  summary.tempo = s.initialTempo;
  summary.globalVolume = s.initialGlobalVolume;
  summary.seconds = seconds;
  // The count comes from the song, so it is also held to the size of the array. Every instrument
  // gets an entry, even without a record or a sample, which keeps the numbers in step with the
  // module's own.
  for (std::uint16_t i = 0; i < s.instrumentCount && i < s.instruments.size(); ++i) {
    SampleSummary sample;
    sample.number = i + 1;
    if (const std::uint8_t* record = s.instruments[i]) {
      const auto instrument = loadRecord<InstrumentRecord>(record);
      sample.name = trimmed(instrument.name, sizeof instrument.name);
    }
    // Without a sample record hasSample stays false and the other fields keep their zeros, which
    // both formatters leave out.
    if (const std::uint8_t* bytes = songSampleRecord(i, 0)) {
      const auto record = loadRecord<SampleRecord>(bytes);
      sample.hasSample = true;
      sample.length = record.length;
      sample.sixteenBit = record.is16Bit != 0;
      sample.loopMode = record.loopMode;
      sample.loopStart = record.loopStart;
      sample.loopEnd = record.end;
      sample.volume = record.volume;
      sample.c2Speed = record.c2Speed;
    }
    summary.samples.push_back(sample);
  }
  return summary;
}

std::string summaryText(const SongSummary& m) {
  std::string text = m.file + "\n";
  const auto line = [&text](const char* label, const std::string& value) {
    char head[16];
    // Two spaces and a label padded to 10 make 12 characters, which lines up the values; a label
    // longer than 13 would be cut.
    std::snprintf(head, sizeof head, "  %-10s", label);
    text += head + value + "\n";
  };
  line("title", "\"" + m.title + "\"");
  line("format", "S3M" + (m.tracker.empty() ? std::string() : ", made with " + m.tracker));
  line("channels", std::to_string(m.channelsUsed) + " used of " +
                       std::to_string(m.channelsEnabled) + " enabled, " +
                       (m.stereo ? "stereo" : "mono"));
  line("orders", std::to_string(m.orders) + ", playing " + std::to_string(m.patternsPlayed) +
                     " of the file's " + std::to_string(m.patternsInFile) + " patterns");
  line("start", "speed " + std::to_string(m.speed) + ", tempo " + std::to_string(m.tempo) +
                    ", global volume " + std::to_string(m.globalVolume));
  line("length", m.seconds ? clock(*m.seconds) + " (until the replay wraps or jumps back)"
                           : std::string("does not end within an hour"));
  line("samples", std::to_string(m.samples.size()));
  for (const SampleSummary& s : m.samples) {
    char row[160];
    if (!s.hasSample) {
      std::snprintf(row, sizeof row, "  %3d  %-28s  no sample\n", s.number,
                    ("\"" + s.name + "\"").c_str());
    } else {
      char loop[64] = "no loop";
      if (s.loopMode != 0) {
        std::snprintf(loop, sizeof loop, "loop %u to %u (%s)", s.loopStart, s.loopEnd,
                      loopName(s.loopMode));
      }
      std::snprintf(row, sizeof row, "  %3d  %-28s  %7u points, %s, %s, volume %d, %d Hz\n",
                    s.number, ("\"" + s.name + "\"").c_str(), s.length,
                    s.sixteenBit ? "16-bit" : "8-bit", loop, s.volume, s.c2Speed);
    }
    text += row;
  }
  return text;
}

// Instruments without a sample carry only number, name and hasSample, so a reader must test
// hasSample before asking for the rest. An unknown tracker name is an empty string, and a song
// that did not end has null for seconds.
nlohmann::json summaryJson(const SongSummary& m) {
  nlohmann::json samples = nlohmann::json::array();
  for (const SampleSummary& s : m.samples) {
    nlohmann::json sample = {{"number", s.number}, {"name", s.name}, {"hasSample", s.hasSample}};
    if (s.hasSample) {
      sample.update({{"length", s.length},
                     {"bits", s.sixteenBit ? 16 : 8},
                     {"loop", loopName(s.loopMode)},
                     {"loopStart", s.loopStart},
                     {"loopEnd", s.loopEnd},
                     {"volume", s.volume},
                     {"c2Speed", s.c2Speed}});
    }
    samples.push_back(sample);
  }
  return {{"file", m.file},
          {"title", m.title},
          {"tracker", m.tracker},
          {"channelsUsed", m.channelsUsed},
          {"channelsEnabled", m.channelsEnabled},
          {"stereo", m.stereo},
          {"orders", m.orders},
          {"patternsPlayed", m.patternsPlayed},
          {"patternsInFile", m.patternsInFile},
          {"speed", m.speed},
          {"tempo", m.tempo},
          {"globalVolume", m.globalVolume},
          {"seconds", m.seconds ? nlohmann::json(*m.seconds) : nlohmann::json(nullptr)},
          {"samples", samples}};
}

}  // namespace inspect
