// A module on an emulated PC: the file in a data folder of its own, the
// machine with its card where ULTRASND says, and the player's load operation.
// The replay tools (s3m-trace, s3mplay) share it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_binding.h"

namespace replaytool {

constexpr int badArguments = 2;
constexpr int badFile = 1;

struct MachineOptions {
  std::string ultrasnd = "220,1,1,5,5";
  std::optional<std::string> portLog;
  bool realTime = false;
  platform::LogConfig log;
  bool mixOnOwnThread = false;  // for a WAV render
};

class ModuleMachine {
 public:
  // Throws std::runtime_error when the file cannot be copied or the port log
  // or device log cannot be written.
  ModuleMachine(const std::filesystem::path& module, const MachineOptions& options);
  // Stops the replay and releases the song.
  ~ModuleMachine();
  ModuleMachine(const ModuleMachine&) = delete;
  ModuleMachine& operator=(const ModuleMachine&) = delete;

  platform::Machine& machine() { return *machine_; }

  // The demo's card configuration from ULTRASND, then loadModule with a DMA
  // upload asked for; returns the LoadResult.
  std::uint8_t load();

 private:
  platform::TemporaryFolder folder_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};

}  // namespace replaytool
