/*
 * Opens packed files, checks their headers and reads their unpacked bytes by position, leaving the
 * decoding itself to decodeRange. A file is bound to a name by packedAssign, opened by
 * packedReset, then read or positioned, and closed by packedClose. The operations share
 * packedError, which later calls overwrite, so a caller has to look at it before the next one.
 * Whole-file unpacking passes its pieces through the shared workPalette buffer.
 */
#include "packed/packed_file.h"

#include <cstring>

#include "packed/packed_stream.h"
#include "platform/pc.h"

namespace {

constexpr std::size_t nameLimit = 255;
constexpr std::uint16_t pieceBytes = 768;
constexpr std::uint8_t signature[3] = {'Q', 'Z', 'K'};

std::uint8_t resultOf(platform::DosError error) {
  return static_cast<std::uint8_t>(error);
}

// A header check failed: the file is closed again, its code stays.
void rejectFile(PackedFile& file, std::uint8_t code) {
  forgetStream(file);
  pc::dos().close(file.file.handle);
  file.file.handle = DosFile::noHandle;
  packedError = code;
}

}  // namespace

// Only the name changes here; a handle that is already open stays open until packedReset or
// packedClose.
void packedAssign(PackedFile& file, std::string_view name) {
  file.file.name = std::string(name.substr(0, nameLimit));
  packedError = 0;
}

void packedReset(PackedFile& file) {
  // The decoder recognises its file by address and handle number, and a reopened file may get the
  // same number again, so its kept state has to go first.
  forgetStream(file);
  // Reopening an open file closes it first, so no handle is left behind.
  if (file.file.handle != DosFile::noHandle) pc::dos().close(file.file.handle);
  file.file.handle = DosFile::noHandle;
  const auto opened = pc::dos().open(file.file.name, 0);
  file.position = 0;
  packedError = resultOf(opened.error);
  if (!opened.ok()) return;
  file.file.handle = opened.value;

  // Seeking to the end gives the file's length; the least accepted is the 8 header bytes and one
  // stream byte.
  const auto end = pc::dos().seek(file.file.handle, 0, 2);
  if (!end.ok() || end.value < packedMinimumBytes) return rejectFile(file, packedNotPacked);
  std::uint8_t head[4] = {};
  pc::dos().seek(file.file.handle, 0, 0);
  pc::dos().read(file.file.handle, head, sizeof head);
  if (std::memcmp(head, signature, sizeof signature) != 0) return rejectFile(file, packedNotPacked);
  if (head[3] != packedVersion) return rejectFile(file, packedWrongVersion);
  // A negative size cannot be right, and reading up to it would never end.
  if (packedSize(file) < 0) return rejectFile(file, packedDamaged);
  packedError = 0;
}

void packedClose(PackedFile& file) {
  forgetStream(file);
  packedError = resultOf(pc::dos().close(file.file.handle));
  file.file.handle = DosFile::noHandle;
}

std::int32_t packedSize(PackedFile& file) {
  const auto moved = pc::dos().seek(file.file.handle, 4, 0);
  if (!moved.ok()) {
    packedError = resultOf(moved.error);
    return 0;
  }
  std::uint8_t bytes[4] = {};
  const auto got = pc::dos().read(file.file.handle, bytes, sizeof bytes);
  packedError = resultOf(got.error);
  // Lowest byte first: 00 03 00 00 gives 768.
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Nothing is decoded here. The next packedRead decodes forward to the new position, or from the
// first code again if it lies behind the output already produced.
void packedSeek(PackedFile& file, std::int32_t position) {
  const std::int32_t size = packedSize(file);
  file.position = position < size ? position : size;
  // Output positions start at 0; a negative one would reach before the window.
  if (file.position < 0) file.position = 0;
  packedError = 0;
}

void packedRead(PackedFile& file, std::uint8_t* buffer, std::uint16_t count,
                std::uint16_t& bytesRead) {
  const auto moved = pc::dos().seek(file.file.handle, packedHeaderBytes, 0);
  if (!moved.ok()) {
    packedError = resultOf(moved.error);
    return;
  }
  const std::int32_t size = packedSize(file);
  // The sum is taken in 64 bits so it cannot overflow. With size 1000, position 768 and count 768,
  // count becomes 232. This follows packedSize because that call sets packedError itself.
  if (std::int64_t{file.position} + count > size) {
    count = static_cast<std::uint16_t>(size > file.position ? size - file.position : 0);
    packedError = packedPastEnd;
  }
  // A damaged stream replaces packedPastEnd with packedDamaged here, and the position advances
  // only by the bytes delivered.
  bytesRead = decodeRange(file, static_cast<std::uint32_t>(file.position), count, buffer);
  file.position += bytesRead;
}

bool readPieces(PackedFile& packed, const std::function<void(std::uint16_t bytes)>& write) {
  std::uint16_t n = 0;
  bool damaged = false;
  // A short piece ends the loop, so 1536 bytes arrive as 768, 768 and a last piece of 0, for which
  // write is also called.
  do {
    packedRead(packed, workPalette, pieceBytes, n);
    damaged = packedError == packedDamaged;
    write(n);
  } while (n == pieceBytes && !damaged);
  return !damaged;
}

void unpackToFile(std::string_view plainName, std::string_view packedName) {
  const auto created = pc::dos().create(plainName);
  const std::uint16_t plain = created.ok() ? created.value : DosFile::noHandle;
  PackedFile packed;
  packedAssign(packed, packedName);
  packedReset(packed);
  const bool damaged =
      !readPieces(packed, [plain](std::uint16_t n) { pc::dos().write(plain, workPalette, n); });
  pc::dos().close(plain);
  packedClose(packed);
  // Closing succeeded, but the file did not unpack: say so.
  if (damaged) packedError = packedDamaged;
}
