// The song as a tracker holds it: instruments, 64-row patterns of cells, and
// the order list. The arranger fills it from the score; the S3M writer and the
// level model read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/songmaker/instruments.h"

namespace songmaker {

constexpr int rowsPerPattern = 64;
constexpr std::uint8_t noNote = 255;
constexpr std::uint8_t noteCut = 254;
constexpr std::uint8_t noVolume = 255;

struct Cell {
  std::uint8_t note = noNote;      // octave << 4 | semitone, or noteCut, or noNote
  std::uint8_t instrument = 0;     // 1-based; 0 = none
  std::uint8_t volume = noVolume;  // 0..64, or noVolume
  std::uint8_t command = 0;        // 1..26 for the effect letters A..Z; 0 = none
  std::uint8_t info = 0;

  bool empty() const {
    return note == noNote && instrument == 0 && volume == noVolume && command == 0;
  }
  bool operator==(const Cell&) const = default;
};

class Pattern {
 public:
  explicit Pattern(int channels)
      : channels_(channels), cells_(static_cast<std::size_t>(channels * rowsPerPattern)) {}
  int channels() const { return channels_; }
  Cell& at(int row, int channel) { return cells_[index(row, channel)]; }
  const Cell& at(int row, int channel) const { return cells_[index(row, channel)]; }
  bool operator==(const Pattern&) const = default;

 private:
  std::size_t index(int row, int channel) const {
    return static_cast<std::size_t>(row * channels_ + channel);
  }
  int channels_;
  std::vector<Cell> cells_;
};

struct Song {
  std::string name;
  int speed = 6;
  int tempo = 125;
  int globalVolume = 64;
  int masterVolume = 48;
  std::vector<int> pans;        // per channel, 0 (left) .. 15 (right)
  std::vector<Sample> samples;  // instrument i + 1 in the cells
  std::vector<Pattern> patterns;
  std::vector<int> orders;
  std::vector<std::string> orderSections;  // the score's section of each order

  int channels() const { return static_cast<int>(pans.size()); }
};

// How a sample's pitch is stored: the speed at which it plays its c4, and the
// octaves by which its notes are raised to keep that speed within 16 bits.
struct Tuning {
  std::uint32_t c2Speed;
  int octaveShift;
};
Tuning tuningOf(const Sample& sample);

// Seconds from the song's start to the start of order `order`, at the song's
// fixed speed and tempo (the score changes neither).
double secondsAtOrder(const Song& song, int order);

}  // namespace songmaker
