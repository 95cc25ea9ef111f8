/*
 * Runs frames through a ring of slots shared by one submitting thread and several workers. A
 * submit fills a slot and raises submitted_; a worker claims up to four frames by raising
 * claimed_, processes them without the lock and marks them done; the submitting thread then
 * delivers them in order and raises delivered_. Thus delivered_ <= claimed_ <= submitted_ holds
 * throughout. Worker errors travel back in the slot and are thrown on the submitting thread.
 */
#include "host/frame_pipeline.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/png_file.h"

namespace host {

namespace {
// What frameHashes takes side by side for the price of one.
constexpr std::size_t hashGroup = 4;
constexpr auto groupSize = static_cast<std::int64_t>(hashGroup);
}  // namespace

// One ring entry, reused for later frames. The submitting thread fills image and position, a
// worker writes the results, and done, set under the mutex, hands them back.
struct FramePipeline::Slot {
  FrameImage image;
  ShowPosition position;
  std::vector<std::uint8_t> rgb;
  std::uint64_t hash = 0;
  bool sameAsBefore = false;  // the frame before it has the same bytes
  bool done = false;          // guarded by mutex_
  std::exception_ptr error;
};

int FramePipeline::defaultWorkers(const FrameWork& work) {
  // Hashing and conversion keep ahead of the show with two; compressing PNG
  // files takes what the host can spare.
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when it cannot tell, and the clamp then gives one worker.
  // Sixteen processors give 8 with PNG files, otherwise 2.
  return std::clamp(processors - 1, 1, work.pngFolder ? 8 : 2);
}

FramePipeline::FramePipeline(FrameWork work, Deliver deliver, int workers)
    : work_(std::move(work)), deliver_(std::move(deliver)) {
  workers = std::max(workers, 1);
  // A group for every worker, the group being filled, and the frame before
  // the oldest, which its successor compares itself with.
  const std::size_t slots = static_cast<std::size_t>((workers + 1) * groupSize + 1);
  // PNG files are written from the RGB bytes, so they need the buffers even without a video.
  const bool rgb = work_.rgb || work_.pngFolder;
  for (std::size_t i = 0; i < slots; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    if (rgb) slots_.back()->rgb.resize(rgbFrameBytes);
  }
  // Started last: workers read slots_ without the lock, so it must not grow any more.
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { runWorker(); });
}

FramePipeline::~FramePipeline() {
  {
    // Without the lock, a worker that has just tested its condition but not yet gone to sleep
    // could miss the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workWaits_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

FramePipeline::Slot& FramePipeline::slotOf(std::int64_t index) const {
  return *slots_[static_cast<std::size_t>(index) % slots_.size()];
}

void FramePipeline::submit(const platform::Frame& frame, ShowPosition position) {
  const std::int64_t index = submitted_;
  // The slot is free once its last frame and that frame's successor are delivered.
  const auto ringSize = static_cast<std::int64_t>(slots_.size());
  while (delivered_ < index - ringSize + 2) deliverOldest(true);
  // Two workers make 13 slots, so frame 13 reuses slot 0 and must wait for frames 0 and 1: a
  // worker compares frame 1 with frame 0's image.
  Slot& slot = slotOf(index);
  slot.image.copyFrom(frame, index);
  slot.position = position;
  slot.error = nullptr;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    slot.done = false;
    // From here a worker may claim the slot, so its contents have to be complete by now.
    submitted_ = index + 1;
    // One to three waiting frames wake nobody; they wait for a fuller group, a waiting submitter
    // or finish.
    wake = submitted_ - claimed_ >= groupSize;
  }
  if (wake) workWaits_.notify_one();
  while (deliverOldest(false)) {
  }
}

void FramePipeline::finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  workWaits_.notify_all();
  while (delivered_ < submitted_) deliverOldest(true);
}

bool FramePipeline::deliverOldest(bool wait) {
  // Reading submitted_ without the lock is fine here, as only this thread writes it.
  if (delivered_ == submitted_) return false;
  Slot& slot = slotOf(delivered_);
  {
    std::unique_lock lock(mutex_);
    if (!slot.done) {
      if (!wait) return false;
      // The oldest frame may sit in a group still short of four; this flag lets a worker take it
      // anyway.
      submitterWaits_ = true;
      workWaits_.notify_all();
      frameDone_.wait(lock, [&] { return slot.done; });
      submitterWaits_ = false;
    }
  }
  // Thrown before delivered_ moves on, so another attempt meets the same error again.
  if (slot.error) std::rethrow_exception(slot.error);
  // Delivery is in order, so for a repeated frame lastHash_ still holds the hash of the frame it
  // repeats.
  if (work_.hash && !slot.sameAsBefore) lastHash_ = slot.hash;
  FrameDone done;
  done.index = slot.image.index;
  done.position = slot.position;
  done.hash = work_.hash ? lastHash_ : 0;
  done.rgb = work_.rgb ? slot.rgb.data() : nullptr;
  // Counted before the call, so a frame whose deliver_ throws is not delivered twice.
  ++delivered_;
  deliver_(done);
  return true;
}

void FramePipeline::runWorker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    workWaits_.wait(lock, [&] {
      const std::int64_t waiting = submitted_ - claimed_;
      return stopping_ || waiting >= groupSize || (waiting > 0 && (finishing_ || submitterWaits_));
    });
    if (stopping_) return;
    const std::int64_t first = claimed_;
    const std::int64_t count = std::min(groupSize, submitted_ - claimed_);
    // Raised under the lock, so no two workers get the same frame.
    claimed_ += count;
    lock.unlock();
    process(first, count);
    lock.lock();
    for (std::int64_t i = first; i < first + count; ++i) slotOf(i).done = true;
    if (submitterWaits_) frameDone_.notify_one();
  }
}

void FramePipeline::process(std::int64_t first, std::int64_t count) {
  std::array<const FrameImage*, hashGroup> toHash{};
  std::array<Slot*, hashGroup> hashedSlots{};
  std::size_t hashing = 0;
  for (std::int64_t index = first; index < first + count; ++index) {
    Slot& slot = slotOf(index);
    try {
      if (work_.hash) {
        // The ring keeps the frame before the oldest one not yet delivered.
        const FrameImage& image = slot.image;
        // Frame 0 has nothing before it. The earlier frame may be in another worker's group, but
        // only its image is read, which no worker changes.
        slot.sameAsBefore = index > 0 && [&] {
          const FrameImage& before = slotOf(index - 1).image;
          return before.pixels == image.pixels && before.dac == image.dac;
        }();
        if (!slot.sameAsBefore) {
          toHash[hashing] = &image;
          hashedSlots[hashing++] = &slot;
        }
      }
      // After the first file that failed, no more are begun.
      const bool png = work_.pngFolder && index % work_.every == 0 && !pngFailed_.load();
      if (work_.rgb || png) toRgb(slot.image.pixels.data(), slot.image.dac.data(), slot.rgb.data());
      if (png) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", index);
        writePng(*work_.pngFolder / name, slot.rgb.data(), frameWidth, frameHeight);
      }
    } catch (...) {
      pngFailed_.store(true);
      // An exception leaving the thread would end the program, so it is kept for deliverOldest to
      // rethrow.
      slot.error = std::current_exception();
    }
  }
  std::array<std::uint64_t, hashGroup> hashes{};
  // Only frames that differ from their predecessor are here; with none, the spans are empty and
  // nothing is hashed.
  frameHashes({toHash.data(), hashing}, {hashes.data(), hashing});
  for (std::size_t k = 0; k < hashing; ++k) hashedSlots[k]->hash = hashes[k];
}

}  // namespace host
