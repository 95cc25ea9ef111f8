// DOS services (interrupt 21h) as the show uses them: files, memory blocks,
// time of day, the environment block, standard output and program exit.
//
// Conventional memory layout of the run:
//   0F00h  environment block (its own memory block)
//   1000h  the program's segment prefix; word 2Ch holds the environment segment
//   2000h  first memory control block; free memory runs up to A000h
// Every memory block is preceded by a one-paragraph control block, so the
// largest free block is the largest gap less one paragraph, as DOS reports it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/beneath_open.h"
#include "platform/buffered_file.h"
#include "platform/clock.h"
#include "platform/device_log.h"
#include "platform/dos_names.h"
#include "platform/memory.h"

namespace platform {

struct TimeOfDay {
  std::uint8_t hours = 12, minutes = 34, seconds = 56, hundredths = 78;
};

// The host's local time of day now.
TimeOfDay hostTimeOfDay();

// The program ended through DOS function 4Ch. Thrown on the show's thread and
// caught by whoever runs the show.
struct ProgramExit {
  std::uint8_t code;
};

// A private folder, owner-only, removed with everything in it at the end. Its
// name, drive-c-PID-START-XXXXXX, says which process made it and when that
// process started; the first one a process makes sweeps the stale ones away.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes the temporary folders in `parent` of this user's runs that ended
// without removing their own (killed with SIGKILL, say): the process their
// name names is gone, or its number now belongs to one started at another
// moment. Anything else there is left alone.
void removeStaleTemporaryFolders(const std::filesystem::path& parent);

template <typename T>
struct DosResult {
  T value{};
  DosError error = DosError::none;
  bool ok() const { return error == DosError::none; }
};

class Dos {
 public:
  struct Config {
    std::filesystem::path dataDir = ".";
    // The value of ULTRASND in the environment block; nullopt leaves it out.
    std::optional<std::string> ultrasnd = "220,1,1,5,5";
    // Emulated time: the clock at program start. Real time reads the host's.
    TimeOfDay startTime;
    bool hostTime = false;
    // Receives what the program writes to standard output, as UTF-8.
    std::function<void(std::string_view)> standardOutput;
    // What drive C: holds: a write past it stops short, as on a full disk.
    std::uint64_t driveCBytes = defaultDriveCBytes;
    // Without drive C: (a tool that only reads the data folder) no folder is
    // made for it, and its names are "path not found".
    bool driveC = true;
  };

  static constexpr std::uint16_t environmentSegment = 0x0F00;
  static constexpr std::uint16_t pspSegment = 0x1000;
  static constexpr std::uint16_t arenaStart = 0x2000;
  static constexpr std::uint16_t arenaEnd = 0xA000;
  static constexpr int maxHandles = 20;
  static constexpr std::uint64_t defaultDriveCBytes = 64u << 20;

  Dos(Memory& memory, const Clock& clock, Config config);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // driveC is empty when the run has no drive C:.
  const DosFolders& folders() const { return folders_; }
  // Bytes in the files of drive C: as this layer counts them.
  std::uint64_t driveCUsed() const { return driveCUsed_; }
  // The first failure of the host's own files behind a call (its disk full,
  // too many files open), in words, which the program sees only as a DOS
  // error; nullopt when there was none.
  const std::optional<std::string>& hostFailure() const { return hostFailure_; }

  // Files. Names are CP437 bytes. Open modes: 0 read, 1 write, 2 both. Only
  // regular files open (others are "access denied"), and nothing outside the
  // data folder or drive C: can be reached, even while a folder changes. A
  // write that would pass drive C:'s capacity writes what fits and reports
  // that count without an error, as DOS does on a full disk.
  DosResult<std::uint16_t> create(std::string_view name);
  DosResult<std::uint16_t> open(std::string_view name, std::uint8_t mode);
  DosResult<std::uint16_t> read(std::uint16_t handle, std::uint8_t* dest, std::uint16_t count);
  DosResult<std::uint16_t> write(std::uint16_t handle, const std::uint8_t* src,
                                 std::uint16_t count);
  // Origin 0 start, 1 current, 2 end; returns the new position.
  DosResult<std::uint32_t> seek(std::uint16_t handle, std::int32_t offset, std::uint8_t origin);
  DosError close(std::uint16_t handle);
  DosError erase(std::string_view name);

  // Memory blocks, in paragraphs. A failed allocate or resize reports the
  // largest size that would have worked in `value`.
  DosResult<std::uint16_t> allocate(std::uint16_t paragraphs);
  DosResult<std::uint16_t> resize(std::uint16_t segment, std::uint16_t paragraphs);
  DosError free(std::uint16_t segment);
  std::uint16_t largestFreeBlock() const;
  std::size_t blocksHeld() const { return blocks_.size(); }

  // Function 2Ch: CX = hours * 256 + minutes, DX = seconds * 256 + hundredths.
  TimeOfDay timeOfDay() const;

  // Where the program's file and memory calls and their results are told, if anywhere.
  void setLog(DeviceLog* log) { log_ = log; }

  // DOS text: CP437 with CR LF line ends, written as UTF-8 with LF line ends.
  void writeStandardOutput(std::string_view cp437);
  [[noreturn]] void exit(std::uint8_t code);

 private:
  struct Block {
    std::uint16_t segment;  // first data paragraph; its control block is one below
    std::uint16_t paragraphs;
  };
  struct Handle {
    std::optional<BufferedFile> file;
    bool onDriveC = false;
    std::uint64_t size = 0;      // the file's length as this handle made it
    std::uint64_t position = 0;  // DOS's file pointer, kept here: a seek is no system call
  };

  void buildProcessMemory();
  DosResult<std::uint16_t> openResolved(const ResolvedName& target, int flags);
  Handle* file(std::uint16_t handle);
  void countDriveC();
  void noteHostFailure(std::string_view what, int error);
  std::uint16_t gapAfter(std::size_t index) const;
  // The calls themselves; the public ones tell the log.
  DosResult<std::uint16_t> createFile(std::string_view name);
  DosResult<std::uint16_t> openFile(std::string_view name, std::uint8_t mode);
  DosResult<std::uint32_t> seekFile(std::uint16_t handle, std::int32_t offset, std::uint8_t origin);
  DosError eraseFile(std::string_view name);
  DosResult<std::uint16_t> allocateBlock(std::uint16_t paragraphs);
  DosResult<std::uint16_t> resizeBlock(std::uint16_t segment, std::uint16_t paragraphs);
  DosError freeBlock(std::uint16_t segment);
  // The call and its result: the value under `label` (in hex if asked), or
  // "done" without a label, or the error.
  template <typename T>
  void logResult(const std::string& call, const DosResult<T>& result, const char* label,
                 bool hexValue = false) const;

  Memory& memory_;
  const Clock& clock_;
  Config config_;
  std::optional<TemporaryFolder> driveC_;
  DosFolders folders_;
  UniqueFd dataRoot_;
  UniqueFd driveCRoot_;
  std::uint64_t driveCUsed_ = 0;
  std::optional<std::string> hostFailure_;
  std::vector<Handle> handles_;
  std::vector<Block> blocks_;  // sorted by segment
  bool pendingCarriageReturn_ = false;
  DeviceLog* log_ = nullptr;
};

}  // namespace platform
