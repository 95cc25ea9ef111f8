// Arbitrary bytes through the packer and back through the show's decoder:
// every input must come back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "packed/packed_file.h"
#include "tools/qzk/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine world;
  // Larger inputs are skipped because packedRead takes a 16-bit count, and the whole file has to
  // come back in one read.
  if (size > 65535) return 0;
  const std::vector<std::uint8_t> file = qzk::packFile(std::span(data, size));
  world.writeFile("R.QZK", file.data(), file.size());

  PackedFile packed;
  packedAssign(packed, "R.QZK");
  packedReset(packed);
  if (packedError != 0 || packedSize(packed) != static_cast<std::int32_t>(size)) std::abort();
  const auto back = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::uint16_t n = 0;
  packedRead(packed, back.get(), static_cast<std::uint16_t>(size), n);
  // The buffer starts uninitialised, so the count is tested before memcmp: a short read aborts
  // there and unwritten bytes are never compared.
  if (packedError != 0 || n != size || std::memcmp(back.get(), data, size) != 0) std::abort();
  packedClose(packed);
  return 0;
}
