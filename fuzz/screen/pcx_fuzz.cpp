// The picture loader on arbitrary data. The first byte chooses: even, the
// rest is image data, marker and palette as they stand in the scratch
// buffer (the decode alone); odd, the rest is a packed file, loaded by name
// as the timeline does. Bytes 1..3 give width and height, up to 1024 x 256
// (the show asks for 320 x 200 and 640 x 100; the decoder trusts them and
// writes width x height pixels whatever the data says). Destination and
// scratch are 64 KiB each, exactly, so a write or read outside them is an
// address error; the decode must end and leave 6-bit palette values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "state/show_state.h"
#include "fuzz/fuzz_machine.h"
#include "screen/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine fuzz;
  constexpr std::size_t bufferBytes = 65536;
  if (size < 4) return 0;
  const bool fromFile = data[0] & 1;
  const auto width = static_cast<std::uint16_t>(1 + ((data[1] | data[2] << 8) & 1023));
  const auto height = static_cast<std::uint16_t>(1 + data[3]);
  data += 4;
  size -= 4;
  std::vector<std::uint8_t> scratch(bufferBytes, 0);
  std::vector<std::uint8_t> destination(bufferBytes, 0);
  if (fromFile) {
    fuzz.writeFile("FUZZ.PCX", data, size);
    loadPicture("fuzz.pcx", destination.data(), width, height, scratch.data());
  } else {
    std::memcpy(scratch.data(), data, std::min(size, bufferBytes));
    decodePicture(scratch.data(), destination.data(), width, height);
  }
  for (const std::uint8_t v : workPalette) {
    if (v > 63) std::abort();
  }
  return 0;
}
