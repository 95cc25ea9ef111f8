// Hands the newest frame from the show's thread to the window's thread
// without ever making the show wait for the window: three buffers, the
// producer fills one, the consumer reads another, the third is in between.
#pragma once

#include <memory>
#include <mutex>

#include "host/frame_image.h"

namespace host {

class FrameMailbox {
 public:
  FrameMailbox();

  // The show's thread. True when the consumer had already taken the previous
  // frame, so it needs telling that a new one waits.
  bool put(const platform::Frame& frame, std::int64_t index);
  // The window's thread: the newest frame since the last take, or nullptr.
  // The frame stays valid until the next take.
  const FrameImage* take();
  // The frame the last successful take returned (nullptr before any).
  const FrameImage* latest() const { return hasLatest_ ? front_.get() : nullptr; }

 private:
  std::unique_ptr<FrameImage> back_;    // the producer's
  std::unique_ptr<FrameImage> middle_;  // the newest finished frame
  std::unique_ptr<FrameImage> front_;   // the consumer's
  std::mutex mutex_;
  bool fresh_ = false;
  bool hasLatest_ = false;
};

}  // namespace host
