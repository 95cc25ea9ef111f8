// Standard input for programs that take "-" for a file: its bytes, or a copy
// in a private file for code that opens files by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/dos.h"

namespace host {

// Everything up to the end of standard input; throws std::runtime_error when
// it cannot be read.
std::vector<std::uint8_t> readStandardInput();

class StandardInputCopy {
 public:
  // Reads standard input to its end into a file of a private folder.
  StandardInputCopy();
  const std::filesystem::path& path() const { return path_; }

 private:
  platform::TemporaryFolder folder_;
  std::filesystem::path path_;
};

}  // namespace host
