#include "host/recorder.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "host/png_file.h"

namespace host {

namespace {
constexpr platform::Time framePeriod = platform::periodTime(1, frameRateNum, frameRateDen);
}

Recorder::Recorder(const Outputs& outputs, PositionQuery position)
    : outputs_(outputs),
      position_(std::move(position)),
      track_(fileSoundRateHz,
             [this](const std::int16_t* stereo, std::size_t n) { sound(stereo, n); }),
      rgb_(rgbFrameBytes) {
  if (outputs_.framesDir) {
    std::error_code error;
    std::filesystem::create_directories(*outputs_.framesDir, error);
    if (!std::filesystem::is_directory(*outputs_.framesDir))
      throw std::runtime_error("cannot make the folder " + outputs_.framesDir->string());
  }
  if (outputs_.hashes) {
    hashes_.open(*outputs_.hashes, std::ios::trunc);
    if (!hashes_) throw std::runtime_error("cannot write " + outputs_.hashes->string());
  }
  if (outputs_.wav) wav_ = std::make_unique<WavFile>(*outputs_.wav, fileSoundRateHz);
  if (outputs_.video) {
    const VideoSettings settings{frameWidth, frameHeight, frameRateNum, frameRateDen,
                                 fileSoundRateHz};
    const auto format = videoFormatFor(*outputs_.video);
    if (!format) throw std::runtime_error(outputs_.video->string() + ": not .mkv or .mp4");
    video_ = std::make_unique<VideoEncoder>(*outputs_.video, *format, settings);
  }
  if (outputs_.progress) {
    progress_.emplace(stderr, outputs_.video ? "recording " + outputs_.video->filename().string()
                                             : std::string("rendering"));
  }
}

void Recorder::frame(const platform::Frame& frame) {
  const std::int64_t index = frames_++;
  if (index == 0) track_.startAt(frame.time);
  lastPosition_ = position_ ? position_() : ShowPosition{};
  if (hashes_.is_open()) {
    char line[64];
    std::snprintf(line, sizeof line, "%" PRId64 " %d %d %016" PRIx64 "\n", index,
                  lastPosition_.order, lastPosition_.row, frameHash(frame.pixels, frame.dac));
    hashes_ << line;
  }
  const bool png = outputs_.framesDir && index % outputs_.every == 0;
  if (png || video_) toRgb(frame.pixels, frame.dac, rgb_.data());
  if (png) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", index);
    writePng(*outputs_.framesDir / name, rgb_.data(), frameWidth, frameHeight);
  }
  if (video_) video_->addFrame(rgb_.data());
  // The sound may run up to the end of the picture so far.
  track_.extendTo(frame.time + framePeriod);
  if (progress_) progress_->update(frame.time, lastPosition_);
}

void Recorder::cardSound(const std::int16_t* stereo, std::size_t frames, double rateHz,
                         platform::Time end) {
  track_.cardSound(stereo, frames, rateHz, end);
}

void Recorder::sound(const std::int16_t* stereo, std::size_t frames) {
  if (wav_) wav_->write(stereo, frames);
  if (video_) video_->addSound(stereo, frames);
}

void Recorder::finish(platform::Time now) {
  if (frames_ == 0) {
    throw std::runtime_error(
        "the show ended before its first frame in graphics mode; "
        "nothing was recorded");
  }
  track_.finish();
  if (wav_) wav_->finish();
  if (hashes_.is_open()) {
    hashes_.close();
    if (!hashes_) throw std::runtime_error("cannot write " + outputs_.hashes->string());
  }
  if (video_) video_->finish();
  if (progress_) progress_->finish(now, lastPosition_);
}

}  // namespace host
