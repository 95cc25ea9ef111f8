/*
 * Serves positioned reads and writes of a file through a single buffer that holds either a copy of
 * file bytes or written bytes still waiting, with dirty_ telling which. Reads and size queries
 * flush waiting bytes first, so they see earlier writes. Once a flush fails, failed_ stays set and
 * later non-empty writes are refused.
 */
#include "platform/buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Moves count bytes at file offset `at` by pread or pwrite until done, at
// the file's end, or on an error; returns the bytes moved.
template <typename Byte, typename Move>
std::size_t moveAll(Move move, int fd, std::uint64_t at, Byte* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = move(fd, bytes + done, count - done, static_cast<off_t>(at + done));
    // A signal can interrupt the call before any byte moves; the same piece is then tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t readAll(int fd, std::uint64_t at, std::uint8_t* dest, std::size_t count) {
  return moveAll(::pread, fd, at, dest, count);
}

std::size_t writeAll(int fd, std::uint64_t at, const std::uint8_t* src, std::size_t count) {
  return moveAll(::pwrite, fd, at, src, count);
}

}  // namespace

BufferedFile::BufferedFile(UniqueFd fd, bool writable)
    : fd_(std::move(fd)),
      writable_(writable),
      buffer_(std::make_unique<std::uint8_t[]>(bufferBytes)) {}

BufferedFile::~BufferedFile() {
  // A file that was moved from has no descriptor, so its leftover state is not written.
  if (fd_.valid()) flush();
}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the descriptor is replaced, as the waiting bytes belong to the old file.
  if (fd_.valid()) flush();
  fd_ = std::move(other.fd_);
  writable_ = other.writable_;
  failed_ = other.failed_;
  error_ = other.error_;
  buffer_ = std::move(other.buffer_);
  bufferAt_ = other.bufferAt_;
  buffered_ = other.buffered_;
  // The source loses its buffer, so it must not go on claiming bytes to flush.
  dirty_ = std::exchange(other.dirty_, false);
  return *this;
}

bool BufferedFile::flush() {
  if (dirty_) {
    if (writeAll(fd_.get(), bufferAt_, buffer_.get(), buffered_) != buffered_) {
      failed_ = true;
      // Only the first error is kept.
      if (error_ == 0) error_ = errno;
    }
    dirty_ = false;
    // What did not reach the file is not a copy of it.
    if (failed_) buffered_ = 0;
  }
  return !failed_;
}

std::size_t BufferedFile::read(std::uint64_t at, std::uint8_t* dest, std::size_t count) {
  flush();
  // flush() leaves written bytes in place as a clean copy, so they can be read back from memory.
  // With 500 bytes buffered from 1000, a read of 100 at 1200 copies from offset 200.
  if (at >= bufferAt_ && at + count <= bufferAt_ + buffered_) {
    std::memcpy(dest, buffer_.get() + (at - bufferAt_), count);
    return count;
  }
  // Large reads go straight to the caller and leave the buffer as it was.
  if (count >= bufferBytes) return readAll(fd_.get(), at, dest, count);
  bufferAt_ = at;
  // A whole buffer is read however small the request, so that nearby reads that follow find their
  // bytes here.
  buffered_ = readAll(fd_.get(), at, buffer_.get(), bufferBytes);
  const std::size_t n = std::min(count, buffered_);
  std::memcpy(dest, buffer_.get(), n);
  return n;
}

std::size_t BufferedFile::write(std::uint64_t at, const std::uint8_t* src, std::size_t count) {
  if (!writable_ || count == 0) return 0;
  // Requiring dirty_ keeps new bytes from being appended to a copy made by a read.
  const bool continues = dirty_ && at == bufferAt_ + buffered_;
  // With 10000 bytes waiting from 0, 7000 more at 10000 would make 17000, over 16384: the first
  // 10000 are flushed and the buffer restarts at 10000.
  if (!continues || buffered_ + count > bufferBytes) {
    if (!flush()) return 0;
    // The copy of the file, if any, no longer stands for it.
    bufferAt_ = at;
    buffered_ = 0;
  }
  // The buffer is always empty here, since a piece this large cannot join waiting bytes without
  // the flush above.
  if (count >= bufferBytes) {
    const std::size_t n = writeAll(fd_.get(), at, src, count);
    if (n != count && error_ == 0) error_ = errno;
    return n;
  }
  std::memcpy(buffer_.get() + buffered_, src, count);
  buffered_ += count;
  dirty_ = true;
  return count;
}

std::optional<std::uint64_t> BufferedFile::size() {
  // Waiting bytes may extend the file, and fstat counts them only once written.
  flush();
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace platform
