// A 16-bit stereo PCM WAV file written as the sound arrives; the sizes in its
// header are filled in when it is finished.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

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

 private:
  void writeHeader();

  std::filesystem::path path_;
  std::ofstream out_;
  int rateHz_;
  std::uint64_t frames_ = 0;
  bool finished_ = false;
};

}  // namespace host
