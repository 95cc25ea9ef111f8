// The per-frame work of an emulated-time run, done beside the show's thread.
//
// Each frame is copied once into a ring of slots. Worker threads take the
// slots in groups, hash them side by side (a frame identical to the one
// before takes that one's hash), convert them to RGB and write their PNG
// files. The results come back in frame order, on the thread that submits,
// during its later submits and at finish; the ring holds back a submit only
// when the workers are that far behind.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/frame_image.h"
#include "host/show_position.h"

namespace host {

struct FrameWork {
  bool hash = false;
  bool rgb = false;  // every frame as RGB, for the video
  // Every `every`-th frame as frame-NNNNNN.png in this folder.
  std::optional<std::filesystem::path> pngFolder;
  int every = 1;
};

struct FrameDone {
  std::int64_t index = 0;  // frames submitted before this one
  ShowPosition position;
  std::uint64_t hash = 0;             // 0 without FrameWork::hash
  const std::uint8_t* rgb = nullptr;  // rgbFrameBytes, with FrameWork::rgb; valid during the call
};

class FramePipeline {
 public:
  using Deliver = std::function<void(const FrameDone&)>;

  // One less than the host's processors, at least one, and at most two for
  // hashes and RGB or eight with PNG files.
  static int defaultWorkers(const FrameWork& work);

  FramePipeline(FrameWork work, Deliver deliver, int workers);
  // Stops the workers; frames not yet delivered are dropped.
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // Copies the frame and returns; delivers what the workers have finished
  // meanwhile. Throws what a worker or `deliver` threw for an earlier frame.
  void submit(const platform::Frame& frame, ShowPosition position);
  // Waits for every frame submitted and delivers them.
  void finish();

 private:
  struct Slot;

  Slot& slotOf(std::int64_t index) const;
  // Delivers the oldest frame not yet delivered; waits for it only if asked.
  bool deliverOldest(bool wait);
  void runWorker();
  void process(std::int64_t first, std::int64_t count);

  FrameWork work_;
  Deliver deliver_;
  std::vector<std::unique_ptr<Slot>> slots_;

  std::mutex mutex_;
  std::condition_variable workWaits_;
  std::condition_variable frameDone_;
  std::int64_t submitted_ = 0;  // guarded by mutex_, written by the submitting thread
  std::int64_t claimed_ = 0;    // guarded by mutex_
  bool finishing_ = false;      // guarded: take short groups too
  bool submitterWaits_ = false;
  bool stopping_ = false;
  std::atomic<bool> pngFailed_{false};  // a PNG file could not be written

  // The submitting thread's own.
  std::int64_t delivered_ = 0;
  std::uint64_t lastHash_ = 0;

  std::vector<std::thread> workers_;
};

}  // namespace host
