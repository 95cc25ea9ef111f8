/*
 * Copies the module under a fixed name into a temporary folder, builds a machine that uses this
 * folder as its data directory, and binds the player to it. load() then configures the player's
 * card settings before it loads that copy.
 */
#include "tools/s3m-trace/module_machine.h"

#include "player/module_player.h"
#include "player/replay/replay.h"
#include "player/ultrasnd.h"

namespace replaytool {

namespace {
constexpr const char* moduleName = "module.s3m";
}

ModuleMachine::ModuleMachine(const std::filesystem::path& module, const MachineOptions& options) {
  std::filesystem::copy_file(module, folder_.path() / moduleName);
  platform::Machine::Config config;
  config.dos.dataDir = folder_.path();
  config.dos.ultrasnd = options.ultrasnd;
  config.portLogPath = options.portLog;
  config.log = options.log;
  config.realTime = options.realTime;
  config.mixOnOwnThread = options.mixOnOwnThread;
  machine_ = std::make_unique<platform::Machine>(config);
  binding_ = std::make_unique<pc::MachineBinding>(*machine_);
}

// The body runs before the members are destroyed, so both calls still find the machine and its
// binding alive.
ModuleMachine::~ModuleMachine() {
  stopPlayback();
  freeModule();
}

std::uint8_t ModuleMachine::load() {
  setCardIrq(ultrasndIrq());
  setCardDma(ultrasndDma());
  setCardPort(ultrasndPort());
  return loadModule(moduleName, 0, 1);
}

}  // namespace replaytool
