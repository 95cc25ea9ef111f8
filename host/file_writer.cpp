/*
 * Moves bytes from the caller to a file through a queue of fixed-size blocks. The caller fills
 * current_ without a lock, handOver queues it in full_, and run() on the writer's thread takes
 * blocks out, writes them unlocked and returns them emptied through spare_. The first failure
 * stays in failure_ and is thrown on the caller's thread at its next write, drain or close.
 */
#include "host/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {
// Sixteen queued blocks of 256 KiB hold up to 4 MiB, besides the one being filled and the one
// being written.
constexpr std::size_t blockBytes = 256 * 1024;
// Blocks waiting at most: the writer waits for a slow file system beyond that.
constexpr std::size_t queuedBlocks = 16;
// Blocks that wake a thread that has written all it had: waking it costs
// more than a block's write, so it writes a few at a time.
constexpr std::size_t wakingBlocks = 4;
}  // namespace

FileWriter::FileWriter(const std::filesystem::path& path) : path_(path) {
  if (path == "-") {
    // A duplicate, so that close() leaves the process's own standard output open.
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("cannot write standard output");
    struct stat status {};
    rewritable_ =
        ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && ::lseek(fd_, 0, SEEK_CUR) == 0;
  } else {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
      throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  current_.reserve(blockBytes);
  // Started last: the thread uses fd_, and a constructor that throws earlier leaves no thread to
  // join.
  thread_ = std::thread([this] { run(); });
}

FileWriter::~FileWriter() {
  if (fd_ < 0) return;
  try {
    close();
  } catch (const std::exception&) {
    // A destructor reached by unwinding has no one left to tell.
  }
}

void FileWriter::write(const void* data, std::size_t bytes) {
  throwIfFailed();
  const auto* p = static_cast<const char*>(data);
  while (bytes > 0) {
    // The block always has room here, as a full one is handed over at once. 300 KiB into an empty
    // block queues 256 KiB and keeps 44 KiB.
    const std::size_t n = std::min(bytes, blockBytes - current_.size());
    current_.insert(current_.end(), p, p + n);
    p += n;
    bytes -= n;
    if (current_.size() == blockBytes) handOver();
  }
}

void FileWriter::handOver() {
  std::unique_lock lock(mutex_);
  // Waiting here cannot stall: the thread was already woken when the queue reached wakingBlocks.
  moved_.wait(lock, [&] { return full_.size() < queuedBlocks; });
  full_.push_back(std::move(current_));
  if (spare_.empty()) {
    current_ = {};
    current_.reserve(blockBytes);
  } else {
    current_ = std::move(spare_.back());
    spare_.pop_back();
  }
  if (full_.size() >= wakingBlocks) wake_.notify_one();
}

void FileWriter::drain() {
  if (!current_.empty()) handOver();
  {
    std::unique_lock lock(mutex_);
    // Fewer than wakingBlocks blocks may be queued, and handOver would not have woken the thread
    // for them.
    wake_.notify_one();
    // An empty queue is not enough, since the block being written has already left it.
    moved_.wait(lock, [&] { return full_.empty() && !writing_; });
  }
  throwIfFailed();
}

void FileWriter::writeAt(std::uint64_t offset, const void* data, std::size_t bytes) {
  const std::string failure = writeAll(static_cast<const char*>(data), bytes, offset, true);
  if (!failure.empty()) throw std::runtime_error(failure);
}

std::uint64_t FileWriter::written() {
  std::lock_guard lock(mutex_);
  return written_;
}

void FileWriter::truncate(std::uint64_t bytes) {
  if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(errno));
  }
}

void FileWriter::close() {
  if (fd_ < 0) return;
  std::string failure;
  try {
    // A failure is held back so that the thread is still joined and the descriptor closed. The
    // join comes before the close because the thread writes to fd_.
    drain();
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (::close(fd_) != 0 && failure.empty()) failure = "cannot write " + path_.string();
  fd_ = -1;
  if (!failure.empty()) throw std::runtime_error(failure);
}

void FileWriter::throwIfFailed() {
  std::lock_guard lock(mutex_);
  if (!failure_.empty()) throw std::runtime_error(failure_);
}

std::string FileWriter::writeAll(const char* data, std::size_t bytes, std::uint64_t offset,
                                 bool positioned) {
  while (bytes > 0) {
    const ssize_t n = positioned ? ::pwrite(fd_, data, bytes, static_cast<off_t>(offset))
                                 : ::write(fd_, data, bytes);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a failure; retrying could loop forever.
    if (n <= 0) {
      return "cannot write " + path_.string() + ": " +
             (n < 0 ? std::strerror(errno) : "nothing written");
    }
    data += n;
    bytes -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
    if (!positioned) {
      // Counted after each partial write, so the part of a block that arrived before a failure is
      // included.
      std::lock_guard lock(mutex_);
      written_ += static_cast<std::uint64_t>(n);
    }
  }
  return {};
}

void FileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !full_.empty(); });
    // Stopping takes effect only once the queue is empty, so queued blocks are not abandoned.
    if (full_.empty()) return;
    std::vector<char> block = std::move(full_.front());
    full_.pop_front();
    writing_ = true;
    // After a failure later blocks are dropped unwritten but still recycled, so the file has no
    // gap and the caller never waits on a full queue.
    const bool failed = !failure_.empty();
    lock.unlock();
    const std::string failure =
        failed ? std::string() : writeAll(block.data(), block.size(), 0, false);
    lock.lock();
    if (failure_.empty()) failure_ = failure;
    writing_ = false;
    block.clear();
    spare_.push_back(std::move(block));
    moved_.notify_all();
  }
}

}  // namespace host
