// A module on an emulated PC: the file in a data folder of its own, the
// machine with its card where ULTRASND says, and the player's load operation.
// A packed module (the show's packed data format) is unpacked there first by
// the show's own decoder, as the show unpacks its song. The replay tools
// (s3m-trace, s3mplay, s3m-inspect) share it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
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
  platform::Gf1Sound cardSound{};
};

// A packed module that does not unpack; what() names the file.
struct BadPackedModule : std::runtime_error {
  using std::runtime_error::runtime_error;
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

  // The demo's card configuration from ULTRASND, the unpacking of a packed
  // module, then loadModule (or without `samples` loadModuleNoSamples) with a
  // DMA upload asked for; returns the LoadResult. Throws BadPackedModule.
  std::uint8_t load(bool samples = true);

 private:
  std::filesystem::path module_;
  bool packed_ = false;
  platform::TemporaryFolder folder_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};

// Why a song just loaded cannot be played: the load failed, it is not an
// S3M, or (with `orders`) it has no orders to play; empty when it can.
std::string unplayable(std::uint8_t loadResult, bool orders = true);

}  // namespace replaytool
