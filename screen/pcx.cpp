#include "screen/pcx.h"

#include "state/show_state.h"
#include "packed/packed_file.h"
#include "screen/primitives.h"

namespace {

constexpr std::int32_t pcxHeaderBytes = 128;
constexpr std::uint8_t runMark = 192;  // a byte with both top bits set is a run
// Runs of count 0 write nothing and move no column. After this many in a row
// the read position has gone once round the whole scratch buffer, so the
// decoder would repeat them forever: the image ends there instead.
constexpr std::uint32_t endlessEmptyRuns = 32768;

}  // namespace

void loadPicture(std::string_view name, std::uint8_t* destination, std::uint16_t width,
                 std::uint16_t height, std::uint8_t* scratch) {
  PackedFile file;
  packedAssign(file, name);
  packedReset(file);
  packedSeek(file, pcxHeaderBytes);
  const auto count = static_cast<std::uint16_t>(packedSize(file) - pcxHeaderBytes);
  std::uint16_t bytesRead = 0;
  packedRead(file, scratch, count, bytesRead);
  packedClose(file);
  decodePicture(scratch, destination, width, height);
}

void decodePicture(const std::uint8_t* scratch, std::uint8_t* destination, std::uint16_t width,
                   std::uint16_t height) {
  std::uint16_t s = 0;
  std::uint16_t d = 0;
  std::uint32_t emptyRuns = 0;
  for (std::uint32_t row = 0; row < height && emptyRuns < endlessEmptyRuns; ++row) {
    // A run is written whole even where it passes the end of the row.
    std::uint32_t x = 0;
    while (x < width && emptyRuns < endlessEmptyRuns) {
      const std::uint8_t b = scratch[s++];
      if (b >= runMark) {
        const int n = b - runMark;
        const std::uint8_t v = scratch[s++];
        for (int i = 0; i < n; ++i) destination[d++] = v;
        x += static_cast<std::uint32_t>(n);
        emptyRuns = n == 0 ? emptyRuns + 1 : 0;
      } else {
        destination[d++] = b;
        ++x;
        emptyRuns = 0;
      }
    }
  }
  ++s;  // the palette marker
  for (int i = 0; i < 768; ++i) {
    workPalette[i] = static_cast<std::uint8_t>(scratch[static_cast<std::uint16_t>(s + i)] / 4);
  }
  uploadPalette();
}
