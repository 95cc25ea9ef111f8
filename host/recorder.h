// The outputs of an emulated-time run, fed at each vertical retrace and with
// the card's sound: the video file, the WAV, the hash lines and the PNG
// frames that the options ask for, and the progress line. The frames' own
// work (hashes, RGB, PNG files) runs on a frame pipeline's workers; the hash
// lines and the video's frames are written in order as they come back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/flash_limiter.h"
#include "host/frame_image.h"
#include "host/frame_pipeline.h"
#include "host/progress_line.h"
#include "host/show_position.h"
#include "host/sound_track.h"
#include "host/video_encoder.h"
#include "host/wav_file.h"
#include "platform/machine.h"

namespace host {

// Files hold the sound at this rate; it is the card's own with 14 voices or
// fewer, where the frames pass through untouched.
constexpr int fileSoundRateHz = 44100;

class Recorder {
 public:
  struct Outputs {
    std::optional<std::filesystem::path> video;
    std::optional<std::filesystem::path> wav;
    std::optional<std::filesystem::path> hashes;
    std::optional<std::filesystem::path> framesDir;
    int every = 1;
    bool progress = true;
    // The video's picture held to three flashes a second (FlashLimiter).
    bool reduceFlashing = false;
    // True once the run is being ended (a signal, a broken pipe): an output
    // that fails then stops being written instead of failing the run.
    std::function<bool()> stopping;
  };

  // Brings the sound up to the machine's present: the card's output may lag
  // behind on a mixing thread of its own (Machine::drainAudio()).
  using SoundCatchUp = std::function<void()>;

  // Opens every output; throws std::runtime_error if one cannot be made.
  // `catchUp` is called, on the machine's thread, before the video's frames
  // wait for ffmpeg, which may be waiting for that sound.
  Recorder(const Outputs& outputs, PositionQuery position, SoundCatchUp catchUp = {});

  // The frame sink: one call per retrace in graphics mode.
  void frame(const platform::Frame& frame);
  // The card's output, rendered up to the moment `now`; from any thread.
  void cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz, platform::Time now);
  // Completes every file. `now` is the machine's time at the end of the run.
  // A run that ended before its first frame in graphics mode recorded nothing
  // and throws, unless it was cut short: its files then hold no frames, and
  // no video file is left (a video of no frames is none a player can read).
  void finish(platform::Time now, bool cutShort = false);

  std::int64_t frames() const { return frames_; }

 private:
  void sound(const std::int16_t* stereo, std::size_t frames);
  void frameDone(const FrameDone& done);
  // The hash lines could not be written: closes them, and throws unless the
  // run is being ended.
  void hashesFailed();

  Outputs outputs_;
  PositionQuery position_;
  SoundCatchUp catchUp_;
  // The sound may come from the card's own mixing thread: it guards the
  // track and the files the sound goes to.
  std::mutex soundMutex_;
  std::unique_ptr<VideoEncoder> video_;
  std::unique_ptr<WavFile> wav_;
  std::ofstream hashes_;
  SoundTrack track_;
  std::optional<ProgressLine> progress_;
  std::unique_ptr<FramePipeline> pipeline_;
  std::unique_ptr<FlashLimiter> limiter_;
  std::int64_t frames_ = 0;
  platform::Time firstFrameTime_ = 0;
  ShowPosition lastPosition_;
};

}  // namespace host
