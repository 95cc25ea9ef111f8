// The command line every program of the project shares: its name from how it
// was called, --help and --version, and one form for a usage error:
// "PROGRAM: what is wrong (see --help)", exit code 2.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace host {

constexpr int usageErrorCode = 2;

// "NAME VERSION (commit C)": the project's version and the commit it was
// built from ("unknown" when the sources came without their history).
std::string versionText(std::string_view program);

// Parses the command line after adding --version. Returns the exit code when
// the program should end here: 0 after --help or --version (printed on
// stdout), 2 after a usage error.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

// Prints a usage error found after parsing; returns its exit code.
int usageError(const CLI::App& app, std::string_view problem);

// "-" for a file: standard input or output.
inline bool isStandardStream(std::string_view path) {
  return path == "-";
}

// Refuses "-" for an option whose file cannot be a stream; `why` says so.
CLI::Validator notStandardStream(const std::string& why);

// Accepts a whole number from `low` to `high`; its message says so plainly.
CLI::Validator wholeNumberIn(long long low, long long high);

}  // namespace host
