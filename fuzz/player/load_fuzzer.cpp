// Loads every input as a module file, as the demo does (DMA upload asked
// for, the card at 220,1,1,5,5), then frees it. One machine serves the whole
// run; each input is a new file in its data folder.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "player/module_player.h"

namespace {

struct FuzzMachine {
  platform::TemporaryFolder folder;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<pc::MachineBinding> binding;

  FuzzMachine() {
    platform::Machine::Config config;
    config.dos.dataDir = folder.path();
    machine = std::make_unique<platform::Machine>(config);
    binding = std::make_unique<pc::MachineBinding>(*machine);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine fuzz;
  {
    std::ofstream out(fuzz.folder.path() / "fuzz.s3m", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::size_t blocks = fuzz.machine->dos().blocksHeld();
  setCardIrq(ultrasndIrq());
  setCardDma(ultrasndDma());
  setCardPort(ultrasndPort());
  loadModule("fuzz.s3m", 0, 1);
  freeModule();
  // Whatever the file, a load and its free leave DOS memory as they found it.
  if (fuzz.machine->dos().blocksHeld() != blocks) __builtin_trap();
  return 0;
}
