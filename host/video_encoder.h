// A video file with sound, made by an ffmpeg child process: raw RGB frames go
// down one pipe and 16-bit stereo PCM down another, both written without
// blocking so that ffmpeg can read its two inputs in any order.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class VideoFormat {
  lossless,  // .mkv: FFV1 and FLAC in Matroska, the emulated pixels exactly
  small,     // .mp4: H.264 and AAC
};

// By the file's extension (.mkv or .mp4, any case); nullopt for others.
std::optional<VideoFormat> videoFormatFor(const std::filesystem::path& path);

struct VideoSettings {
  int width = 320;
  int height = 200;
  std::int64_t frameRateNum = 0;  // frames per second as a fraction
  std::int64_t frameRateDen = 1;
  int soundRateHz = 44100;
};

// The ffmpeg command line (without the program name), for video on pipe:3 and
// sound on pipe:4.
std::vector<std::string> ffmpegArguments(const std::filesystem::path& out, VideoFormat format,
                                         const VideoSettings& settings);

class VideoEncoder {
 public:
  // True once the run is being ended: a wait for ffmpeg then gives up after
  // a second in which it read nothing.
  using StopQuery = std::function<bool()>;

  // Starts ffmpeg. Throws std::runtime_error if it cannot be started.
  VideoEncoder(const std::filesystem::path& out, VideoFormat format, const VideoSettings& settings,
               StopQuery stopping = {});
  // Unfinished (an error unwound the run): ffmpeg is stopped, the partial file removed.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // width * height * 3 bytes. Queued and written as far as the pipe takes
  // it, without waiting for ffmpeg.
  void addFrame(const std::uint8_t* rgb);
  void addSound(const std::int16_t* stereo, std::size_t frames);
  // More is queued than a stream may hold. ffmpeg reads its two inputs in
  // step, so before waiting for it the caller must have given it the sound
  // up to the last frame (or the frames up to the last sound): what ffmpeg
  // waits for may be the other input.
  bool backlogged() const;
  // Writes until no stream holds more than it may. Throws with ffmpeg's last
  // error line when it ends, or stops reading after an error line, a stop
  // request or a long silence; the partial file is then removed.
  void waitWhileBacklogged();
  // Ends both streams and waits for ffmpeg; throws with its last error line.
  void finish();

 private:
  struct Stream {
    int fd = -1;
    std::vector<std::uint8_t> pending;
    std::size_t sent = 0;  // bytes of `pending` already written
  };

  void queue(Stream& stream, const void* data, std::size_t bytes);
  // Writes what the pipes take; while more than `limit` bytes wait in either
  // stream, waits until ffmpeg reads.
  void pump(std::size_t limit);
  void closeStreams();
  // Whether ffmpeg has ended (its status then kept); never waits.
  bool childEnded();
  bool hasErrorLine() const;
  // Waits for ffmpeg to end. When `giveUp`, or once it wrote an error line
  // or the run is being stopped, it gets a moment more and is then killed.
  void waitForChild(bool giveUp);
  [[noreturn]] void fail(const std::string& what);
  std::string lastErrorLine() const;

  std::filesystem::path out_;
  std::size_t frameBytes_;
  Stream video_;
  Stream audio_;
  bool ending_ = false;
  pid_t child_ = -1;
  int childStatus_ = 0;  // once it ended
  bool finished_ = false;
  StopQuery stopping_;
  int errorLog_ = -1;  // ffmpeg's stderr, an unlinked temporary file
};

}  // namespace host
