// A 16-bit stereo PCM WAV file written as the sound arrives (by a writer
// thread, so that the sound's maker does not wait for the disk); the sizes in
// its header are filled in when it is finished. "-" writes standard output:
// into a pipe the sizes stay at their largest, as streamed WAVs have them,
// and readers read to the end of the stream.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/file_writer.h"

namespace host {

class WavFile {
 public:
  // Throws std::runtime_error when the file cannot be created.
  WavFile(const std::filesystem::path& path, int rateHz);
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  void write(const std::int16_t* stereo, std::size_t frames);
  // Completes the header; throws if anything failed to reach the disk.
  void finish();
  std::uint64_t frames() const { return frames_; }

  static constexpr std::size_t headerBytes = 44;  // before the samples

 private:
  std::array<char, headerBytes> header() const;

  std::filesystem::path path_;
  std::unique_ptr<FileWriter> out_;
  int rateHz_;
  std::uint64_t frames_ = 0;
  bool finished_ = false;
};

}  // namespace host
