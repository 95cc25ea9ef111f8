// The machine every fuzz target runs the show's code on, made once for the
// whole run. Its current directory is a private folder in memory (/dev/shm
// where there is one, unless TMPDIR names another place, as it does for drive
// C:), so that each input, written there as a file, costs no disk work: on a
// disk, emptying and rewriting a file on every run would flush it, and that
// would take longer than the parsing.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/beneath_open.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"

class FuzzMachine {
 public:
  FuzzMachine() : folder_(makeFolder()), folderFd_(platform::openFolder(folder_.c_str())) {
    platform::Machine::Config config;
    config.dos.dataDir = folder_;
    config.dos.standardOutput = [](std::string_view) {};
    machine_ = std::make_unique<platform::Machine>(config);
    binding_ = std::make_unique<pc::MachineBinding>(*machine_);
  }
  ~FuzzMachine() {
    binding_.reset();
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  FuzzMachine(const FuzzMachine&) = delete;
  FuzzMachine& operator=(const FuzzMachine&) = delete;

  // The input as the file `name` in the current directory, written with no
  // stream object to make, as it is once per input.
  void writeFile(const char* name, const std::uint8_t* data, std::size_t size) const {
    const platform::UniqueFd fd(
        ::openat(folderFd_.get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid() || ::write(fd.get(), data, size) != static_cast<ssize_t>(size)) {
      throw std::runtime_error("cannot write the input into " + folder_.string());
    }
  }
  platform::Machine& machine() { return *machine_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  static std::filesystem::path makeFolder() {
    std::error_code ec;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path base =
        (tmpdir && *tmpdir) || !std::filesystem::is_directory("/dev/shm", ec)
            ? std::filesystem::temp_directory_path()
            : std::filesystem::path("/dev/shm");
    std::string pattern = (base / "show-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the inputs");
    return pattern;
  }

  std::filesystem::path folder_;
  platform::UniqueFd folderFd_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};
