/*
 * Passes frames on by swapping buffer pointers under a lock; the pixel copy itself happens outside
 * it.
 */
#include "host/frame_mailbox.h"

namespace host {

FrameMailbox::FrameMailbox()
    : back_(std::make_unique<FrameImage>()),
      middle_(std::make_unique<FrameImage>()),
      front_(std::make_unique<FrameImage>()) {}

bool FrameMailbox::put(const platform::Frame& frame, std::int64_t index) {
  back_->copyFrom(frame, index);
  std::lock_guard lock(mutex_);
  std::swap(back_, middle_);
  // If still fresh, the previous frame has just moved to back_ and is dropped by the next put.
  const bool wasTaken = !fresh_;
  fresh_ = true;
  return wasTaken;
}

const FrameImage* FrameMailbox::take() {
  std::lock_guard lock(mutex_);
  if (!fresh_) return nullptr;
  std::swap(middle_, front_);
  fresh_ = false;
  hasLatest_ = true;
  return front_.get();
}

}  // namespace host
