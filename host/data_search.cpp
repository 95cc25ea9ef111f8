/*
 * Builds the ordered list of folders that may hold the data, and picks the first in which one of
 * the wanted files exists. Nothing here throws for a missing or unreadable folder; the search just
 * moves on.
 */
#include "host/data_search.h"

#include <system_error>

namespace host {

namespace {

// Set by the build: the data folder relative to the program's folder, in the
// build tree and installed.
constexpr const char* builtDataFromProgram = SHOW_BUILT_DATA_FROM_PROGRAM;
constexpr const char* installedDataFromProgram = SHOW_INSTALLED_DATA_FROM_PROGRAM;

}  // namespace

// The current directory is added even when the program's folder is unknown, so the list is never
// empty.
std::vector<std::filesystem::path> dataFolderCandidates(const std::filesystem::path& programDir) {
  std::vector<std::filesystem::path> candidates;
  if (!programDir.empty()) {
    // Normalizing is purely textual: "/opt/show/bin" with "../data" becomes "/opt/show/data"
    // without touching the disk.
    candidates.push_back((programDir / builtDataFromProgram).lexically_normal());
    candidates.push_back((programDir / installedDataFromProgram).lexically_normal());
  }
  candidates.emplace_back(".");
  return candidates;
}

std::filesystem::path findDataFolder(const std::vector<std::filesystem::path>& candidates,
                                     const std::vector<std::string>& files) {
  for (const std::filesystem::path& folder : candidates) {
    for (const std::string& name : files) {
      std::error_code unreadable;
      // The error_code overload makes a folder that cannot be examined count as one without the
      // file.
      if (std::filesystem::exists(folder / name, unreadable)) return folder;
    }
  }
  // Needs at least one candidate, as back() on an empty vector is undefined.
  return candidates.back();
}

std::filesystem::path runningProgramDir() {
  std::error_code unknown;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unknown);
  return unknown ? std::filesystem::path() : program.parent_path();
}

std::string dataSearchDescription() {
  return std::string("folder with the packed data files (default: the first that holds them of ") +
         builtDataFromProgram + " and " + installedDataFromProgram +
         " beside the program, then the current directory)";
}

}  // namespace host
