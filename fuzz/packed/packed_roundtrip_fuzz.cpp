// Arbitrary bytes through the packer and back through the show's decoder:
// every input must come back exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "packed/packed_file.h"
#include "tools/qzk/kept_table.h"
#include "tools/qzk/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine world;
  // Kept from one input to the next, as allocations are dear under the
  // address sanitizer; what lies beyond their sizes is still marked unusable.
  static qzk::Packer packer;
  static std::vector<std::uint8_t> back(1);  // its data never null, even for no bytes
  if (size > 65535) return 0;
  const std::span<const std::uint8_t> file = packer.packFile(std::span(data, size));
  world.writeFile("R.QZK", file.data(), file.size());

  PackedFile packed;
  packedAssign(packed, "R.QZK");
  packedReset(packed);
  if (packedError != 0 || packedSize(packed) != static_cast<std::int32_t>(size)) std::abort();
  // Every byte the read must write starts as the opposite of what it must become.
  qzk::sizeTable(back, size);
  std::transform(data, data + size, back.begin(),
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
  std::uint16_t n = 0;
  packedRead(packed, back.data(), static_cast<std::uint16_t>(size), n);
  if (packedError != 0 || n != size || std::memcmp(back.data(), data, size) != 0) std::abort();
  packedClose(packed);
  return 0;
}
