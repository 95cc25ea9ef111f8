/*
 * Puts one module file into a temporary folder that the emulated DOS sees as its data directory,
 * builds the machine over it and drives the player's load. The constructor only copies and sets
 * up, so a caller can get the clock running before it calls load(). The file's first three bytes
 * decide once which name the copy gets and whether load() unpacks it first. The song and the
 * player's state are global, which is why construction resets them and destruction stops and frees
 * them.
 */
#include "tools/s3m-trace/module_machine.h"

#include <array>
#include <fstream>

#include "packed/packed_file.h"
#include "player/module_player.h"
#include "player/player_state.h"
#include "player/replay/replay.h"
#include "player/song.h"
#include "player/ultrasnd.h"

namespace replaytool {

namespace {
constexpr const char* moduleName = "module.s3m";
constexpr const char* packedName = "module.qzk";
// Where a packed module is unpacked to: drive C:, as the show unpacks its song.
constexpr const char* unpackedName = "c:\\module.s3m";

// The packed format's signature; the show's code judges the rest.
bool startsPacked(const std::filesystem::path& file) {
  std::array<char, 3> head{};
  std::ifstream in(file, std::ios::binary);
  // A file shorter than three bytes makes the read fail, so it counts as not packed.
  return in.read(head.data(), head.size()) && head == std::array<char, 3>{'Q', 'Z', 'K'};
}
}  // namespace

ModuleMachine::ModuleMachine(const std::filesystem::path& module, const MachineOptions& options)
    : module_(module), packed_(startsPacked(module)) {
  std::filesystem::copy_file(module, folder_.path() / (packed_ ? packedName : moduleName));
  platform::Machine::Config config;
  config.dos.dataDir = folder_.path();
  config.dos.ultrasnd = options.ultrasnd;
  config.portLogPath = options.portLog;
  config.log = options.log;
  config.realTime = options.realTime;
  config.mixOnOwnThread = options.mixOnOwnThread;
  config.cardSound = options.cardSound;
  machine_ = std::make_unique<platform::Machine>(config);
  // Made from the machine, so it comes second; the members are declared in the same order, so it
  // is also destroyed first.
  binding_ = std::make_unique<pc::MachineBinding>(*machine_);
  // A fresh program: nothing an earlier module left in the player reaches this one.
  resetPlayerState();
}

ModuleMachine::~ModuleMachine() {
  // This body runs before the members are destroyed, so the replay stops while the machine still
  // exists.
  stopPlayback();
  freeModule();
}

std::uint8_t ModuleMachine::load(bool samples) {
  setCardIrq(ultrasndIrq());
  setCardDma(ultrasndDma());
  setCardPort(ultrasndPort());
  if (packed_) {
    unpackToFile(unpackedName, packedName);
    if (packedError != 0) {
      throw BadPackedModule(module_.string() + ": the packed file does not unpack (packed error " +
                            std::to_string(packedError) + ")");
    }
  }
  const char* name = packed_ ? unpackedName : moduleName;
  return samples ? loadModule(name, 0, 1) : loadModuleNoSamples(name, 0, 1);
}

std::string unplayable(std::uint8_t loadResult, bool orders) {
  if (loadResult != loadOk) {
    return std::string(loadResultText(loadResult)) + " (load result " + std::to_string(loadResult) +
           ")";
  }
  if (song.formatKind != formatS3m) return "not an S3M module, nothing to play";
  if (orders && song.orderCount == 0) return "no orders to play";
  return {};
}

}  // namespace replaytool
