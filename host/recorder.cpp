#include "host/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {
constexpr platform::Time framePeriod = platform::periodTime(1, frameRateNum, frameRateDen);
}

Recorder::Recorder(const Outputs& outputs, PositionQuery position, SoundCatchUp catchUp)
    : outputs_(outputs),
      position_(std::move(position)),
      catchUp_(std::move(catchUp)),
      track_(fileSoundRateHz,
             [this](const std::int16_t* stereo, std::size_t n) { sound(stereo, n); }) {
  if (outputs_.framesDir) {
    std::error_code error;
    std::filesystem::create_directories(*outputs_.framesDir, error);
    if (!std::filesystem::is_directory(*outputs_.framesDir))
      throw std::runtime_error("cannot make the folder " + outputs_.framesDir->string());
  }
  if (outputs_.hashes) {
    errno = 0;
    hashes_.open(*outputs_.hashes, std::ios::trunc);
    if (!hashes_) {
      throw std::runtime_error("cannot write " + outputs_.hashes->string() +
                               (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
  }
  if (outputs_.wav) wav_ = std::make_unique<WavFile>(*outputs_.wav, fileSoundRateHz);
  if (outputs_.video) {
    const VideoSettings settings{frameWidth, frameHeight, frameRateNum, frameRateDen,
                                 fileSoundRateHz};
    const auto format = videoFormatFor(*outputs_.video);
    if (!format) throw std::runtime_error(outputs_.video->string() + ": not .mkv or .mp4");
    video_ = std::make_unique<VideoEncoder>(*outputs_.video, *format, settings, outputs_.stopping);
    if (outputs_.reduceFlashing) limiter_ = std::make_unique<FlashLimiter>();
  }
  if (outputs_.hashes || outputs_.framesDir || outputs_.video) {
    FrameWork work;
    work.hash = outputs_.hashes.has_value();
    work.rgb = outputs_.video.has_value();
    work.pngFolder = outputs_.framesDir;
    work.every = outputs_.every;
    pipeline_ = std::make_unique<FramePipeline>(
        work, [this](const FrameDone& done) { frameDone(done); },
        FramePipeline::defaultWorkers(work));
  }
  if (outputs_.progress) {
    progress_.emplace(stderr, outputs_.video ? "recording " + outputs_.video->filename().string()
                                             : std::string("rendering"));
  }
}

void Recorder::frame(const platform::Frame& frame) {
  if (frames_++ == 0) {
    firstFrameTime_ = frame.time;
    std::lock_guard lock(soundMutex_);
    track_.startAt(frame.time);
  }
  lastPosition_ = position_ ? position_() : ShowPosition{};
  if (pipeline_) pipeline_->submit(frame, lastPosition_);
  {
    // The sound may run up to the end of the picture so far.
    std::lock_guard lock(soundMutex_);
    track_.extendTo(frame.time + framePeriod);
  }
  if (progress_) progress_->update(frame.time, lastPosition_);
}

void Recorder::frameDone(const FrameDone& done) {
  if (hashes_.is_open()) {
    errno = 0;  // what a failed write leaves there says why
    hashes_ << hashLine(done.index, done.position, done.hash);
    // A full disk shows at the first block the stream writes, not at the end.
    if (!hashes_) hashesFailed();
  }
  if (video_) {
    bool backlogged = false;
    {
      std::lock_guard lock(soundMutex_);
      video_->addFrame(limiter_ ? limiter_->present(done.rgb) : done.rgb);
      backlogged = video_->backlogged();
    }
    if (backlogged) {
      // ffmpeg may be waiting for the sound of these frames, which can still
      // be on its way from the card's mixing thread. The sound itself never
      // backs up: it goes out only as far as the frames submitted.
      if (catchUp_) catchUp_();
      std::lock_guard lock(soundMutex_);
      video_->waitWhileBacklogged();
    }
  }
}

void Recorder::hashesFailed() {
  const int failure = errno;
  hashes_.close();
  // A pipe closed by its reader while the run ends is no failure of its own.
  if (outputs_.stopping && outputs_.stopping()) return;
  throw std::runtime_error("cannot write " + outputs_.hashes->string() +
                           (failure != 0 ? std::string(": ") + std::strerror(failure) : ""));
}

void Recorder::cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz,
                         platform::Time end) {
  std::lock_guard lock(soundMutex_);
  track_.cardSound(stereo, frames, rateHz, end);
}

// Runs inside calls on track_, which are made with soundMutex_ held, so it must not take the lock
// again.
void Recorder::sound(const std::int16_t* stereo, std::size_t frames) {
  if (wav_) wav_->write(stereo, frames);
  if (video_) video_->addSound(stereo, frames);
}

void Recorder::finish(platform::Time now, bool cutShort) {
  if (frames_ == 0 && !cutShort) {
    throw std::runtime_error(
        "the show ended before its first frame in graphics mode; "
        "nothing was recorded");
  }
  if (pipeline_) pipeline_->finish();
  std::lock_guard lock(soundMutex_);
  track_.finish();
  if (wav_) wav_->finish();
  if (hashes_.is_open()) {
    errno = 0;
    hashes_.close();
    if (!hashes_) hashesFailed();
  }
  // A video of no frames is no file a player can read: none is left.
  if (video_ && frames_ == 0) video_.reset();
  if (video_) video_->finish();
  if (progress_) progress_->finish(now, lastPosition_);
  if (wav_ && frames_ > 0) {
    // The sound track starts with the picture: what a --seconds run asked
    // for is cut by the time the song's samples took to reach the card.
    const double start =
        static_cast<double>(firstFrameTime_) / static_cast<double>(platform::psPerSecond);
    std::fprintf(stderr,
                 "demo: %s holds %.2f s of sound, from the first frame at %.2f s (the music "
                 "starts once its samples are on the card)\n",
                 outputs_.wav->c_str(), static_cast<double>(wav_->frames()) / fileSoundRateHz,
                 start);
  }
}

}  // namespace host
