// Arbitrary bytes through the packer and back through the show's decoder:
// every input must come back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

#include "packed/packed_file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "tools/qzk/packer.h"

namespace {

struct World {
  World() {
    platform::Machine::Config config;
    config.dos.dataDir = folder.path();
    machine = std::make_unique<platform::Machine>(config);
    binding = std::make_unique<pc::MachineBinding>(*machine);
  }
  platform::TemporaryFolder folder;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<pc::MachineBinding> binding;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size > 65535) return 0;
  const std::vector<std::uint8_t> file = qzk::packFile(std::span(data, size));
  std::ofstream(world.folder.path() / "r.qzk", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  PackedFile packed;
  packedAssign(packed, "r.qzk");
  packedReset(packed);
  if (packedError != 0 || packedSize(packed) != static_cast<std::int32_t>(size)) std::abort();
  std::vector<std::uint8_t> back(size + 1);
  std::uint16_t n = 0;
  packedRead(packed, back.data(), static_cast<std::uint16_t>(size), n);
  if (packedError != 0 || n != size || std::memcmp(back.data(), data, size) != 0) std::abort();
  packedClose(packed);
  return 0;
}
