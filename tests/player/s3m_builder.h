// Builds small S3M files for the player's tests: a header, the tables after
// it, instrument headers, packed patterns and sample data, laid out on
// 16-byte boundaries as trackers write them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct S3mEntry {
  int channel;    // file channel 0..31
  int note = -1;  // with instrument: written when note >= 0
  int instrument = 0;
  int volume = -1;   // written when >= 0
  int command = -1;  // letter 'A'..'Z' or a raw command byte; written when >= 0
  int info = 0;
};
using S3mRow = std::vector<S3mEntry>;

// Packed S3M pattern data (without its length word) for up to 64 rows; rows
// not given are empty. With rowEnds below 64 only that many rows are ended.
std::vector<std::uint8_t> packS3mPattern(const std::vector<S3mRow>& rows, int rowEnds = 64);

struct S3mInstrument {
  int type = 1;
  std::vector<std::uint8_t> data;  // the sample's bytes as the file holds them
  bool sixteenBit = false;         // data: 2 bytes a point, little-endian
  bool stereo = false;             // data: the left channel's points, then the right's
  std::uint32_t loopStart = 0;
  std::uint32_t loopEnd = 0;
  bool loop = false;
  std::uint8_t volume = 64;
  std::uint16_t c2Speed = 8363;
  std::string name = "sample";
  // Used when data is empty: the length field alone.
  std::uint32_t length = 0;

  std::uint32_t points() const;  // the length field: points of one channel
};

struct S3mSong {
  std::string name = "test song";
  std::uint16_t flags = 0;
  std::uint16_t tracker = 0x1320;
  std::uint8_t globalVolume = 64;
  std::uint8_t speed = 6;
  std::uint8_t tempo = 125;
  std::uint8_t masterVolume = 0xB0;  // bit 7: stereo
  bool defaultPan = false;
  std::array<std::uint8_t, 32> pans{};
  std::array<std::uint8_t, 32> channelSettings = defaultChannels();
  std::vector<std::uint8_t> orders = {0};
  std::vector<S3mInstrument> instruments;
  std::vector<std::vector<std::uint8_t>> patterns;  // packed data, without the length word

  static std::array<std::uint8_t, 32> defaultChannels();  // 0..7 L, 8..15 R, rest off
  std::vector<std::uint8_t> build() const;
};

}  // namespace test
