// Bytes into a file, written by a thread of its own: a write only copies into
// a block, and full blocks go to the thread (woken for a few at a time, or
// by a drain), so the writer's thread does not wait for the file system.
// Blocks reach the file in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

class FileWriter {
 public:
  // Creates or empties the file ("-": writes standard output); throws
  // std::runtime_error if it cannot.
  explicit FileWriter(const std::filesystem::path& path);
  // Writes what is left and closes; a failure then goes unreported.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Throws the failure of an earlier block.
  void write(const void* data, std::size_t bytes);
  // Waits until everything written so far is in the file; throws on failure.
  void drain();
  // After drain, even a failed one: writes over the file's bytes from
  // `offset` on; throws its own failure only.
  void writeAt(std::uint64_t offset, const void* data, std::size_t bytes);
  // Whether writeAt can reach back to the start: false for standard output
  // that is a pipe, or a file it did not start at the beginning of.
  bool rewritable() const { return rewritable_; }
  // The bytes that reached the file in order, up to a failure.
  std::uint64_t written();
  // After drain: cuts the file to `bytes`.
  void truncate(std::uint64_t bytes);
  // Drains and closes the file; throws on failure.
  void close();

 private:
  void handOver();
  void run();
  void throwIfFailed();
  // The failure's message, or empty when all of it was written.
  std::string writeAll(const char* data, std::size_t bytes, std::uint64_t offset, bool positioned);

  std::filesystem::path path_;
  int fd_ = -1;
  bool rewritable_ = true;
  std::vector<char> current_;  // the writer's block being filled

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable moved_;
  std::deque<std::vector<char>> full_;  // guarded: blocks for the thread, in order
  std::vector<std::vector<char>> spare_;
  bool writing_ = false;  // guarded: the thread holds a block
  bool stopping_ = false;
  std::string failure_;        // guarded: the first one
  std::uint64_t written_ = 0;  // guarded
  std::thread thread_;
};

}  // namespace host
