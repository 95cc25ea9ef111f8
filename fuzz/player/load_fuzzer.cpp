// Loads every input as a module file, as the demo does (DMA upload asked
// for, the card at 220,1,1,5,5), then frees it. One machine serves the whole
// run; each input is a new file in its data folder.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_machine.h"
#include "player/module_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine fuzz;
  fuzz.writeFile("FUZZ.S3M", data, size);
  const std::size_t blocks = fuzz.machine().dos().blocksHeld();
  setCardIrq(ultrasndIrq());
  setCardDma(ultrasndDma());
  setCardPort(ultrasndPort());
  loadModule("FUZZ.S3M", 0, 1);
  freeModule();
  // Whatever the file, a load and its free leave DOS memory as they found it.
  if (fuzz.machine().dos().blocksHeld() != blocks) __builtin_trap();
  return 0;
}
