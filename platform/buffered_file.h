// An open host file read and written at positions its owner keeps, through
// one buffer: small reads near each other come from memory, and a run of
// writes one after another reaches the file in large pieces. No call moves a
// file offset in the kernel (pread and pwrite), so asking for or setting a
// position costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/beneath_open.h"

namespace platform {

class BufferedFile {
 public:
  BufferedFile(UniqueFd fd, bool writable);
  ~BufferedFile();
  BufferedFile(BufferedFile&&) noexcept = default;
  // What this one had written reaches its file before it takes the other's.
  BufferedFile& operator=(BufferedFile&& other) noexcept;

  // Bytes delivered: short at the file's end or when the file cannot be read.
  std::size_t read(std::uint64_t at, std::uint8_t* dest, std::size_t count);
  // Bytes taken: short when the file is not open for writing, or when it
  // refused bytes written before (a write may reach the file later).
  std::size_t write(std::uint64_t at, const std::uint8_t* src, std::size_t count);
  // The file's length, with every byte written so far; nullopt if unknown.
  std::optional<std::uint64_t> size();
  // Hands the bytes written so far to the file; false when it refused them.
  bool flush();
  // The errno of the first write the file refused (ENOSPC, say), or 0.
  int error() const { return error_; }

 private:
  static constexpr std::size_t bufferBytes = 16384;

  UniqueFd fd_;
  bool writable_;
  bool failed_ = false;  // a write that had been taken did not reach the file
  int error_ = 0;
  // File bytes [bufferAt_, bufferAt_ + buffered_): written and not yet in the
  // file when dirty_, else a copy of what the file holds there.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferAt_ = 0;
  std::size_t buffered_ = 0;
  bool dirty_ = false;
};

}  // namespace platform
