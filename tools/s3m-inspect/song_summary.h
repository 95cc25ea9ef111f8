// What s3m-inspect prints without --dump: the loaded song as a person reads it
// (title, tracker, channels, orders, patterns, samples with their lengths and
// loops) and how long it plays, measured by the replay itself.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace inspect {

struct SampleSummary {
  int number = 0;  // from 1, as trackers count
  std::string name;
  bool hasSample = false;
  std::uint32_t length = 0;  // sample points
  bool sixteenBit = false;
  int loopMode = 0;  // 0 none, 1 forward, 2 back and forth
  std::uint32_t loopStart = 0;
  std::uint32_t loopEnd = 0;
  int volume = 0;
  int c2Speed = 0;
};

struct SongSummary {
  std::string file;
  std::string title;
  std::string tracker;  // empty when the file's header does not say
  int channelsUsed = 0;
  int channelsEnabled = 0;
  bool stereo = false;
  int orders = 0;
  int patternsPlayed = 0;
  int patternsInFile = 0;
  int speed = 0;
  int tempo = 0;
  int globalVolume = 0;
  std::optional<double> seconds;  // none: the song did not end within an hour
  std::vector<SampleSummary> samples;
};

// The tracker a module's header names (its bytes 0x28..0x29 of an S3M file),
// e.g. "Scream Tracker 3.20"; empty for a file that is not a plain S3M.
std::string trackerName(const std::vector<std::uint8_t>& fileStart);

// Plays the loaded song in emulated time, without sound, until the replay
// counts its first wrap or jump back (or stops on a speed of 0); the seconds
// that took, or none after an hour. Stops the replay again.
std::optional<double> replayLength(platform::Machine& machine);

// The player's current song, as loaded from `file`.
SongSummary summarizeSong(const std::filesystem::path& file, const std::string& shownName,
                          std::optional<double> seconds);

std::string summaryText(const SongSummary& summary);
nlohmann::json summaryJson(const SongSummary& summary);

}  // namespace inspect
