// Where the show's data files are when --data names no folder: beside the
// program as the build leaves it, or as it is installed (relative to the
// program, so an unpacked package works wherever it lies), else the current
// directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

// The folders looked in, in order, for a program in `programDir`: the build's
// data folder, the installed one, the current directory.
std::vector<std::filesystem::path> dataFolderCandidates(const std::filesystem::path& programDir);

// The first candidate that holds any of `files`; the last candidate (the
// current directory) when none does, so that the warnings about missing files
// name the folder the show has always read.
std::filesystem::path findDataFolder(const std::vector<std::filesystem::path>& candidates,
                                     const std::vector<std::string>& files);

// The folder of the running program, its links resolved; empty if unknown.
std::filesystem::path runningProgramDir();

// One line for --help: the search order, in the words a user reads.
std::string dataSearchDescription();

}  // namespace host
