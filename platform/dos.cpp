/*
 * Implements the DOS calls over host files and emulated memory. A file name goes through
 * resolveDosName, then openBeneath relative to a root folder's descriptor, and ends as a slot in
 * handles_ whose index is the DOS handle. Names on drive C: may be written within a byte quota,
 * while names in the data folder can only be read. Memory blocks are just a sorted list, with free
 * space worked out from the gaps between them. Most public calls wrap a private one that does the
 * work and then log its result; host trouble behind a DOS error is kept in words by
 * noteHostFailure.
 */
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/cp437.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Shared by the constructor that builds folder names and the sweep that recognises them, so the
// two must change together.
constexpr std::string_view temporaryPrefix = "drive-c-";

// When the process started, in clock ticks since boot (field 22 of
// /proc/PID/stat); nullopt when it is not running or cannot be told.
std::optional<unsigned long long> processStart(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command's name, in parentheses, may hold spaces; the fields after it do not.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // The text after the parenthesis begins at field 3, so twenty reads leave field 22 in `field`.
  for (int n = 3; n <= 22; ++n) {
    if (!(fields >> field)) return std::nullopt;
  }
  // stoull throws both on text that is no number and on one too large; either way the start cannot
  // be told.
  try {
    return std::stoull(field);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void removeStaleTemporaryFolders(const fs::path& parent) {
  // Without this test, processStart would give nullopt for every owner, and folders of runs still
  // alive would look stale and be deleted.
  if (!processStart(::getpid())) return;  // no /proc: nothing can be told
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(temporaryPrefix, 0) != 0) continue;
    long pid = 0;
    unsigned long long start = 0;
    char suffix[8] = {};
    // Parsing alone is too lenient, so the name is also rebuilt from the parsed parts and must
    // come out identical. "drive-c-0042-7-AbCdEf" parses as pid 42 but rebuilds as
    // "drive-c-42-7-AbCdEf", so it is left alone. The width of 6 keeps the suffix and its NUL
    // within the 8-byte array.
    if (std::sscanf(name.c_str() + temporaryPrefix.size(), "%ld-%llu-%6[A-Za-z0-9]", &pid, &start,
                    suffix) != 3 ||
        name != std::string(temporaryPrefix) + std::to_string(pid) + "-" + std::to_string(start) +
                    "-" + suffix) {
      continue;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link with a fitting name is no directory here
    // and is skipped, as is another user's folder.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    // An empty optional never equals a number, so a process that is gone falls through to removal,
    // as does a reused pid with a different start.
    if (processStart(pid) == start) continue;
    std::error_code ignored;
    // A folder that cannot be removed does not stop the sweep; its name still matches, so a later
    // run can try again.
    fs::remove_all(entry.path(), ignored);
  }
}

TemporaryFolder::TemporaryFolder() {
  const fs::path parent = fs::temp_directory_path();
  static std::once_flag swept;
  // Runs once per process, before this object's own folder exists, however many TemporaryFolder
  // objects are made.
  std::call_once(swept, [&] { removeStaleTemporaryFolders(parent); });
  // Named by the process and the moment it started, so that a later run can
  // tell whether the one that made it is still alive.
  const std::string owner =
      std::to_string(::getpid()) + "-" + std::to_string(processStart(::getpid()).value_or(0)) + "-";
  // mkdtemp overwrites the six X characters in place, so the string must be writable, and
  // afterwards it holds the real path.
  std::string pattern = (parent / (std::string(temporaryPrefix) + owner + "XXXXXX")).string();
  // mkdtemp makes the folder with mode 0700: nobody else can look in.
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make a temporary folder for C: in " + parent.string() + ": " +
                             std::strerror(errno));
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

Dos::Dos(Memory& memory, const Clock& clock, Config config)
    : memory_(memory), clock_(clock), config_(std::move(config)), handles_(maxHandles) {
  folders_.data = config_.dataDir;
  dataRoot_ = openFolder(folders_.data.c_str());
  if (config_.driveC) {
    // The optional owns the folder, so it lasts as long as this object. With no drive C:,
    // folders_.driveC stays empty, which resolveDosName answers with pathNotFound.
    folders_.driveC = driveC_.emplace().path();
    driveCRoot_ = openFolder(folders_.driveC.c_str());
  }
  // writeStandardOutput calls this function without testing it, and calling an empty std::function
  // throws, so a default must be in place.
  if (!config_.standardOutput) {
    config_.standardOutput = [](std::string_view text) {
      std::cout << text;
      std::cout.flush();
    };
  }
  buildProcessMemory();
}

// Members are destroyed in reverse order of declaration: handles_ and driveCRoot_ go first, and
// only then does driveC_ delete the folder they refer to.
Dos::~Dos() = default;

void Dos::buildProcessMemory() {
  // Environment: NAME=VALUE strings, an empty string, then the program's path.
  std::string env;
  // Appending '\0' as a char is what stores the terminator; one written inside the literal would
  // end the string there instead.
  env += std::string("COMSPEC=C:\\COMMAND.COM") + '\0';
  env += std::string("PATH=C:\\") + '\0';
  if (config_.ultrasnd) env += "ULTRASND=" + *config_.ultrasnd + '\0';
  env += '\0';
  // A 16-bit count of 1, low byte first, stands between the empty string and the program path. The
  // explicit length is needed because the second byte is NUL.
  env += std::string("\x01\x00", 2);
  env += std::string("D:\\DEMO.EXE") + '\0';
  // One paragraph below the PSP is kept out of reach: (1000h - 0F00h - 1) * 16 = 4080 bytes. A
  // longer environment is cut there and cannot run into the PSP.
  const std::size_t room = (pspSegment - environmentSegment - 1) * 16u;
  if (env.size() > room) env.resize(room);
  std::copy(env.begin(), env.end(), memory_.segment(environmentSegment));
  std::uint8_t* psp = memory_.segment(pspSegment);
  psp[0] = 0xCD;  // INT 20h, as every PSP begins
  psp[1] = 0x20;
  memory_.write16(physical(pspSegment, 0x02), arenaEnd);  // top of memory
  memory_.write16(physical(pspSegment, 0x2C), environmentSegment);
}

// --- files -----------------------------------------------------------------

DosResult<std::uint16_t> Dos::openResolved(const ResolvedName& target, int flags) {
  // Slots 0 to 4 are never filled, since DOS gives those numbers to its standard devices. The
  // first file opened therefore gets handle 5, and with 20 slots at most 15 files are open
  // together.
  const auto slot =
      std::find_if(handles_.begin() + 5, handles_.end(), [](const Handle& h) { return !h.file; });
  if (slot == handles_.end()) return {0, DosError::tooManyOpenFiles};
  const int root = target.writable ? driveCRoot_.get() : dataRoot_.get();
  // On failure openBeneath returns the negated errno, which fd carries until release() below hands
  // it back.
  UniqueFd fd(openBeneath(root, target.relative, flags, S_IRUSR | S_IWUSR));
  if (!fd.valid()) {
    // Something changed since the name was matched: a link or a way out is
    // as if the file were not there, anything else is refused.
    const int error = -fd.release();
    if (error == EMFILE || error == ENFILE) {
      noteHostFailure("a file could not be opened", error);
      return {0, DosError::tooManyOpenFiles};
    }
    const bool gone = error == ENOENT || error == ELOOP || error == EXDEV || error == ENOTDIR;
    return {0, gone ? DosError::fileNotFound : DosError::accessDenied};
  }
  struct stat st {};
  ::fstat(fd.get(), &st);
  slot->file.emplace(std::move(fd), (flags & O_ACCMODE) != O_RDONLY);
  slot->onDriveC = target.writable;
  // The starting length from which write() measures how much this handle makes the file grow.
  slot->size = static_cast<std::uint64_t>(st.st_size);
  slot->position = 0;
  return {static_cast<std::uint16_t>(slot - handles_.begin()), DosError::none};
}

void Dos::countDriveC() {
  // The sizes below are read from the folder, so buffered writes have to reach the host files
  // first or they would be missed.
  for (Handle& h : handles_) {
    if (h.file && h.onDriveC) h.file->flush();
  }
  driveCUsed_ = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folders_.driveC, ec)) {
    if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) driveCUsed_ += entry.file_size(ec);
  }
}

DosResult<std::uint16_t> Dos::createFile(std::string_view name) {
  const auto resolved = resolveDosName(name, folders_, true);
  if (const auto* error = std::get_if<DosError>(&resolved)) return {0, *error};
  const auto& target = std::get<ResolvedName>(resolved);
  if (!target.writable) return {0, DosError::accessDenied};
  // O_TRUNC may empty an existing file and so give back room, which is why the use of drive C: is
  // counted afresh after success.
  auto result = openResolved(target, O_RDWR | O_CREAT | O_TRUNC);
  if (result.ok()) countDriveC();
  return result;
}

DosResult<std::uint16_t> Dos::openFile(std::string_view name, std::uint8_t mode) {
  const auto resolved = resolveDosName(name, folders_, false);
  if (const auto* error = std::get_if<DosError>(&resolved)) return {0, *error};
  const auto& target = std::get<ResolvedName>(resolved);
  // The low three bits hold the access and the rest are ignored: mode 42h gives 2, read and write.
  const std::uint8_t access = mode & 7;
  if (access > 2) return {0, DosError::accessDenied};
  if (access != 0 && !target.writable) return {0, DosError::accessDenied};
  // Write-only access, 1, also opens the host file for reading and writing.
  return openResolved(target, access == 0 ? O_RDONLY : O_RDWR);
}

Dos::Handle* Dos::file(std::uint16_t handle) {
  // Gives null for a number out of range and for an empty slot, so callers need a single test. The
  // pointer stays good because handles_ is never resized after construction.
  return handle < handles_.size() && handles_[handle].file ? &handles_[handle] : nullptr;
}

DosResult<std::uint16_t> Dos::read(std::uint16_t handle, std::uint8_t* dest, std::uint16_t count) {
  Handle* h = file(handle);
  if (!h) return {0, DosError::invalidHandle};
  const std::size_t n = h->file->read(h->position, dest, count);
  // The position moves by what was really read, so a short read is reported by its count and not
  // as an error.
  h->position += n;
  if (log_) log_->line(LogChannel::dos, "read handle %u, %u bytes -> %zu", handle, count, n);
  return {static_cast<std::uint16_t>(n), DosError::none};
}

DosResult<std::uint16_t> Dos::write(std::uint16_t handle, const std::uint8_t* src,
                                    std::uint16_t count) {
  // Handled before the lookup, because slots 1 and 2 hold no file and would come back as invalid.
  // Both go to the same output.
  if (handle == 1 || handle == 2) {
    writeStandardOutput(std::string_view(reinterpret_cast<const char*>(src), count));
    return {count, DosError::none};
  }
  Handle* found = file(handle);
  if (!found) return {0, DosError::invalidHandle};
  Handle& h = *found;
  std::size_t fits = count;
  const std::uint64_t at = h.position;
  if (h.onDriveC) {
    // Only what lies past the file's end (a gap before `at` too) takes room.
    const std::uint64_t room =
        config_.driveCBytes > driveCUsed_ ? config_.driveCBytes - driveCUsed_ : 0;
    // With size 100, room 50, position 120 and count 60, the limit is 100 + 50 - 120 = 30. Those
    // 30 bytes and the gap of 20 before them use up the 50. A position at or past size + room
    // leaves nothing, and the subtraction must not wrap below zero.
    const std::uint64_t limit = h.size + room > at ? h.size + room - at : 0;
    fits = static_cast<std::size_t>(std::min<std::uint64_t>(count, limit));
  }
  const std::size_t n = fits > 0 ? h.file->write(at, src, fits) : 0;
  h.position += n;
  // Only growth is charged to the quota; overwriting bytes inside the file costs nothing.
  if (h.onDriveC && at + n > h.size) {
    driveCUsed_ += at + n - h.size;
    h.size = at + n;
  }
  // Being cut short by the quota is no error, since n still equals fits. Here the host file took
  // less than was asked of it.
  if (n != fits) {
    if (h.file->error() != 0) noteHostFailure("drive C: could not be written", h.file->error());
    return {static_cast<std::uint16_t>(n), DosError::accessDenied};
  }
  return {static_cast<std::uint16_t>(n), DosError::none};
}

void Dos::noteHostFailure(std::string_view what, int error) {
  if (hostFailure_) return;
  std::string where;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
    where = " (drive C: is a folder in " + folders_.driveC.parent_path().string() + ", TMPDIR)";
  }
  hostFailure_ = std::string(what) + ": " + std::strerror(error) + where;
}

DosResult<std::uint32_t> Dos::seekFile(std::uint16_t handle, std::int32_t offset,
                                       std::uint8_t origin) {
  Handle* h = file(handle);
  if (!h) return {0, DosError::invalidHandle};
  if (origin > 2) return {0, DosError::seekError};
  std::int64_t from = 0;
  if (origin == 1) from = static_cast<std::int64_t>(h->position);
  // The end is asked of the file itself and not taken from h->size, which write() keeps up to date
  // only for drive C:.
  if (origin == 2) {
    const auto size = h->file->size();
    if (!size) return {0, DosError::seekError};
    from = static_cast<std::int64_t>(*size);
  }
  // DOS's file pointer is a 32-bit number and never negative.
  const std::int64_t to = from + offset;
  // Computed in 64 bits so that the sum cannot wrap: position 10 with offset -20 gives -10 and is
  // refused, leaving the position as it was. A position past the file's end is accepted.
  if (to < 0 || to > std::int64_t{0xFFFFFFFF}) return {0, DosError::seekError};
  h->position = static_cast<std::uint64_t>(to);
  return {static_cast<std::uint32_t>(to), DosError::none};
}

DosError Dos::close(std::uint16_t handle) {
  if (log_) log_->line(LogChannel::dos, "close handle %u", handle);
  Handle* h = file(handle);
  if (!h) return DosError::invalidHandle;
  // What DOS would have written at the close must be said if it failed.
  if (!h->file->flush() && h->onDriveC && h->file->error() != 0)
    noteHostFailure("drive C: could not be written", h->file->error());
  // Assigning an empty Handle destroys the file object and makes the slot free for openResolved to
  // hand out again.
  handles_[handle] = Handle{};
  return DosError::none;
}

DosError Dos::eraseFile(std::string_view name) {
  const auto resolved = resolveDosName(name, folders_, false);
  if (const auto* error = std::get_if<DosError>(&resolved)) return *error;
  const auto& target = std::get<ResolvedName>(resolved);
  if (!target.writable) return DosError::accessDenied;
  // The name is taken relative to the descriptor of drive C:'s root, and flags of 0 remove a file
  // but never a directory.
  const bool removed = ::unlinkat(driveCRoot_.get(), target.relative.c_str(), 0) == 0;
  countDriveC();
  return removed ? DosError::none : DosError::accessDenied;
}

// --- memory blocks ---------------------------------------------------------

std::uint16_t Dos::gapAfter(std::size_t index) const {
  // Paragraphs free between block index - 1 (or the arena start) and block
  // index (or the arena end), less the new block's control paragraph.
  const std::uint32_t from =
      index == 0 ? arenaStart : blocks_[index - 1].segment + blocks_[index - 1].paragraphs;
  // Stops one paragraph short of the next block's segment, where that block's control paragraph
  // lies.
  const std::uint32_t to = index == blocks_.size() ? arenaEnd : blocks_[index].segment - 1u;
  // An empty arena gives A000h - 2000h - 1 = 7FFFh. With one block of 10h paragraphs at 2001h, the
  // gap above it starts at 2011h and gives 7FEEh.
  return to > from ? static_cast<std::uint16_t>(std::min<std::uint32_t>(to - from - 1, 0xFFFF)) : 0;
}

std::uint16_t Dos::largestFreeBlock() const {
  std::uint16_t best = 0;
  // The index runs up to and including blocks_.size(), because the last gap lies between the last
  // block and the arena's end.
  for (std::size_t i = 0; i <= blocks_.size(); ++i) best = std::max(best, gapAfter(i));
  return best;
}

DosResult<std::uint16_t> Dos::allocateBlock(std::uint16_t paragraphs) {
  // First fit from low memory, as DOS allocates by default.
  for (std::size_t i = 0; i <= blocks_.size(); ++i) {
    if (gapAfter(i) < paragraphs) continue;
    const std::uint32_t from =
        i == 0 ? arenaStart : blocks_[i - 1].segment + blocks_[i - 1].paragraphs;
    // The paragraph at `from` is left for the control block, so the first block in an empty arena
    // starts at 2001h.
    const auto segment = static_cast<std::uint16_t>(from + 1);
    // Inserting at i keeps blocks_ sorted by segment, which gapAfter and resizeBlock rely on to
    // find a block's neighbour.
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i), Block{segment, paragraphs});
    return {segment, DosError::none};
  }
  return {largestFreeBlock(), DosError::insufficientMemory};
}

DosResult<std::uint16_t> Dos::resizeBlock(std::uint16_t segment, std::uint16_t paragraphs) {
  const auto it = std::find_if(blocks_.begin(), blocks_.end(),
                               [segment](const Block& b) { return b.segment == segment; });
  // Only the exact start of a block made by allocateBlock is known here; an address inside a
  // block, or the PSP's segment, is invalid.
  if (it == blocks_.end()) return {0, DosError::invalidBlock};
  const std::uint32_t limit =
      std::next(it) == blocks_.end() ? arenaEnd : std::next(it)->segment - 1u;
  // A block is never moved, so it can grow only up to its neighbour's control paragraph. For a
  // block at 2001h with the next at 2101h, the most is 2100h - 2001h = FFh. A refused resize
  // leaves the old size in force.
  const std::uint32_t most = std::min<std::uint32_t>(limit - segment, 0xFFFF);
  if (paragraphs > most) return {static_cast<std::uint16_t>(most), DosError::insufficientMemory};
  it->paragraphs = paragraphs;
  return {segment, DosError::none};
}

DosError Dos::freeBlock(std::uint16_t segment) {
  const auto it = std::find_if(blocks_.begin(), blocks_.end(),
                               [segment](const Block& b) { return b.segment == segment; });
  if (it == blocks_.end()) return DosError::invalidBlock;
  // Nothing needs merging: free space is not recorded, so adjoining gaps become one as soon as the
  // entry is gone.
  blocks_.erase(it);
  return DosError::none;
}

// --- time, output, exit ----------------------------------------------------

namespace {

TimeOfDay fromHundredths(std::int64_t hundredths) {
  // Wraps at midnight, so a run may pass it. The input must not be negative. 4529678 gives 78
  // hundredths, 45296 % 60 = 56 seconds, 754 % 60 = 34 minutes and 12 hours.
  hundredths %= 24 * 60 * 60 * 100;
  TimeOfDay t;
  t.hundredths = static_cast<std::uint8_t>(hundredths % 100);
  t.seconds = static_cast<std::uint8_t>(hundredths / 100 % 60);
  t.minutes = static_cast<std::uint8_t>(hundredths / 6000 % 60);
  t.hours = static_cast<std::uint8_t>(hundredths / 360000);
  return t;
}

}  // namespace

TimeOfDay hostTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // std::tm stops at whole seconds, so the hundredths come from the same clock reading.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  return fromHundredths(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                        ms.count() / 10);
}

TimeOfDay Dos::timeOfDay() const {
  if (config_.hostTime) return hostTimeOfDay();
  const TimeOfDay& s = config_.startTime;
  // Dividing the clock by psPerSecond / 100 turns it into whole hundredths since the start, which
  // are added to the configured start time.
  return fromHundredths(((s.hours * 60 + s.minutes) * 60 + s.seconds) * 100 + s.hundredths +
                        clock_.now() / (psPerSecond / 100));
}

void Dos::writeStandardOutput(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size() + 1);
  for (const char c : cp437) {
    // A carriage return is held back until the next character is known: "A\r\nB" becomes "A\nB",
    // but "A\rB" keeps its return. The flag is a member, so a pair split over two calls still
    // joins, and the spare byte reserved above is for a return held from the last call.
    if (pendingCarriageReturn_ && c != '\n') text += '\r';
    pendingCarriageReturn_ = c == '\r';
    if (!pendingCarriageReturn_) text += c;
  }
  config_.standardOutput(cp437ToUtf8(text));
}

void Dos::exit(std::uint8_t code) {
  if (log_) log_->line(LogChannel::dos, "exit %u", code);
  // The throw only unwinds to its catcher; open handles and memory blocks stay as they are until
  // this object is destroyed.
  throw ProgramExit{code};
}

// --- the log ---------------------------------------------------------------

// "open \"SONG.S3M\" -> handle 5", "free segment 0x2001 -> done", "... -> error 2".
template <typename T>
void Dos::logResult(const std::string& call, const DosResult<T>& result, const char* label,
                    bool hexValue) const {
  // log_ is used here without a test, so callers must check it first.
  const auto value = static_cast<unsigned long>(result.value);
  if (!result.ok()) {
    log_->line(LogChannel::dos, "%s -> error %u", call.c_str(),
               static_cast<unsigned>(result.error));
  } else if (!label) {
    log_->line(LogChannel::dos, "%s -> done", call.c_str());
  } else if (hexValue) {
    log_->line(LogChannel::dos, "%s -> %s 0x%04lx", call.c_str(), label, value);
  } else {
    log_->line(LogChannel::dos, "%s -> %s %lu", call.c_str(), label, value);
  }
}

namespace {
// A name as the program wrote it, in CP437, shown in UTF-8.
std::string quoted(std::string_view name) {
  std::string text(1, '"');
  text += cp437ToUtf8(name);
  text += '"';
  return text;
}
std::string hex(unsigned value) {
  // Room for "0x", four digits and the NUL, which suffices for the 16-bit segments passed in.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}
}  // namespace

DosResult<std::uint16_t> Dos::create(std::string_view name) {
  const auto result = createFile(name);
  if (log_) logResult("create " + quoted(name), result, "handle");
  return result;
}

DosResult<std::uint16_t> Dos::open(std::string_view name, std::uint8_t mode) {
  const auto result = openFile(name, mode);
  if (log_) logResult("open " + quoted(name) + " mode " + std::to_string(mode), result, "handle");
  return result;
}

DosResult<std::uint32_t> Dos::seek(std::uint16_t handle, std::int32_t offset, std::uint8_t origin) {
  const auto result = seekFile(handle, offset, origin);
  if (log_) {
    static constexpr const char* origins[] = {"start", "current", "end"};
    logResult("seek handle " + std::to_string(handle) + " to " + std::to_string(offset) + " from " +
                  (origin <= 2 ? origins[origin] : std::to_string(origin)),
              result, "position");
  }
  return result;
}

DosError Dos::erase(std::string_view name) {
  const DosError error = eraseFile(name);
  // A bare error is wrapped in a DosResult so that logResult can take it; the value 0 is not
  // shown, as there is no label.
  if (log_) logResult("erase " + quoted(name), DosResult<int>{0, error}, nullptr);
  return error;
}

DosResult<std::uint16_t> Dos::allocate(std::uint16_t paragraphs) {
  const auto result = allocateBlock(paragraphs);
  if (log_)
    logResult("allocate " + std::to_string(paragraphs) + " paragraphs", result, "segment", true);
  return result;
}

DosResult<std::uint16_t> Dos::resize(std::uint16_t segment, std::uint16_t paragraphs) {
  const auto result = resizeBlock(segment, paragraphs);
  if (log_) {
    logResult(
        "resize segment " + hex(segment) + " to " + std::to_string(paragraphs) + " paragraphs",
        result, nullptr);
  }
  return result;
}

DosError Dos::free(std::uint16_t segment) {
  const DosError error = freeBlock(segment);
  if (log_) logResult("free segment " + hex(segment), DosResult<int>{0, error}, nullptr);
  return error;
}

}  // namespace platform
