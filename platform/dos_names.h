// How DOS file names reach the host's file system.
//
// The current drive (D:, and any name without a drive) is the data folder,
// read-only; drive C: is the run's private temporary folder. Names are CP437
// bytes; each component is matched against the folder's entries without
// regard to case; where several entries of a folder match (names that differ
// only in case), the first in byte order wins, so capitals come before small
// letters ("SORVA.PCX" before "sorva.pcx"), whatever order the folder lists
// them in. Nothing can leave its folder: "..", device names, other drives,
// wildcards and symbolic links all fail as if the file were not there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

enum class DosError : unsigned {
  none = 0,
  fileNotFound = 2,
  pathNotFound = 3,
  tooManyOpenFiles = 4,
  accessDenied = 5,
  invalidHandle = 6,
  insufficientMemory = 8,
  invalidBlock = 9,
  seekError = 25,
};

struct DosFolders {
  std::filesystem::path data;    // the current directory, read-only
  std::filesystem::path driveC;  // writable; empty when there is no drive C:
};

struct ResolvedName {
  std::filesystem::path path;
  // The same beneath its drive's folder, '/' between the host's names: what
  // is opened from the folder's descriptor.
  std::string relative;
  bool exists = false;
  bool writable = false;
};

// For an existing file, its host path; with mayCreate, also the path a new file
// of that name would get (the name as given, in UTF-8).
std::variant<ResolvedName, DosError> resolveDosName(std::string_view dosName,
                                                    const DosFolders& folders, bool mayCreate);

}  // namespace platform
