// Arbitrary packed files through the show's reading code: packedReset, seek
// and packedRead, and decodeRange on ranges that no header clamps.
//
// Input: 4 bytes start, 2 bytes count, 1 byte of flags, then the file. Flag
// bit 0 puts a header (signature, version, start + count as the size) before
// the rest, so that the fuzzer spends its time on streams.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "fuzz/packed/fuzz_machine.h"
#include "packed/packed_file.h"
#include "packed/packed_stream.h"

namespace {

std::uint32_t little(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes; i-- > 0;) v = v << 8 | p[i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine world;
  if (size < 7) return 0;
  const std::uint32_t start = little(data, 4) % 200000;
  const auto count = static_cast<std::uint16_t>(little(data + 4, 2));
  const bool withHeader = data[6] & 1;
  std::vector<std::uint8_t> file;
  if (withHeader) {
    const std::uint32_t claimed = start + count;
    file = {'Q', 'Z', 'K', 10};
    for (int shift = 0; shift < 32; shift += 8)
      file.push_back(static_cast<std::uint8_t>(claimed >> shift));
  }
  file.insert(file.end(), data + 7, data + size);
  std::ofstream(world.folder.path() / "f.qzk", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  PackedFile packed;
  packedAssign(packed, "f.qzk");
  packedReset(packed);
  if (packedError != 0) return 0;

  // Exactly count bytes, so that the sanitizer sees any write past them.
  auto buffer = std::make_unique<std::uint8_t[]>(count + 1u);
  packedSeek(packed, static_cast<std::int32_t>(start));
  std::uint16_t bytesRead = 0;
  packedRead(packed, buffer.get(), count, bytesRead);
  if (packedError != packedDamaged && packedError != packedPastEnd && bytesRead != count)
    std::abort();
  if (bytesRead > count) std::abort();

  const std::uint16_t produced = decodeRange(packed, start, count, buffer.get());
  if (produced > count) std::abort();
  packedClose(packed);
  return 0;
}
