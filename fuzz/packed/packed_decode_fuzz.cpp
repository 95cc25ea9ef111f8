// Arbitrary packed files through the show's reading code: an open, a seek and
// two reads, the second going on from where the first ended; then the second
// read's range once more, on the file opened anew, so decoded from the start
// of the stream. Both ways must give the same bytes, count and result.
//
// Input: 4 bytes start, 2 bytes each the counts of the two reads, 1 byte of
// flags, then the file. Flag bit 0 puts a header (signature, version, a size
// that covers both reads) before the rest, so that the fuzzer spends its time
// on streams.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "packed/packed_file.h"

namespace {

constexpr std::size_t fieldBytes = 9;
// Far enough for reads that pass the decoder's window moves (every 192 KiB
// after the first 256 KiB).
constexpr std::uint32_t startLimit = 300000;

std::uint32_t little(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes; i-- > 0;) v = v << 8 | p[i];
  return v;
}

struct Read {
  std::unique_ptr<std::uint8_t[]> bytes;  // exactly the count, so that a write past it is seen
  std::uint16_t wanted;                   // the count, shortened to what remains
  std::uint16_t delivered;
  std::uint8_t error;
};

Read readNext(PackedFile& file, std::uint16_t count) {
  // The read is first shortened to what the header says remains.
  const std::int32_t remaining = packedSize(file) - file.position;
  const auto wanted = static_cast<std::uint16_t>(std::min<std::int32_t>(count, remaining));
  Read r{std::make_unique_for_overwrite<std::uint8_t[]>(count), wanted, 0, 0};
  packedRead(file, r.bytes.get(), count, r.delivered);
  r.error = packedError;
  // It comes whole unless the stream is damaged; then the rest of it is zero.
  if (r.delivered > wanted) std::abort();
  if (r.error != packedDamaged && r.delivered != wanted) std::abort();
  static const std::vector<std::uint8_t> zeros(65535, 0);
  if (std::memcmp(r.bytes.get() + r.delivered, zeros.data(), wanted - r.delivered) != 0) {
    std::abort();
  }
  return r;
}

bool open(PackedFile& file) {
  packedAssign(file, "F.QZK");
  packedReset(file);
  return packedError == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine world;
  if (size < fieldBytes) return 0;
  const std::uint32_t start = little(data, 4) % startLimit;
  const auto first = static_cast<std::uint16_t>(little(data + 4, 2));
  const auto second = static_cast<std::uint16_t>(little(data + 6, 2));
  std::vector<std::uint8_t> file;
  if (data[8] & 1) {
    const std::uint32_t claimed = start + first + second;
    file = {'Q', 'Z', 'K', 10};
    for (int shift = 0; shift < 32; shift += 8)
      file.push_back(static_cast<std::uint8_t>(claimed >> shift));
  }
  file.insert(file.end(), data + fieldBytes, data + size);
  world.writeFile("F.QZK", file.data(), file.size());

  PackedFile packed;
  if (!open(packed)) return 0;
  packedSeek(packed, static_cast<std::int32_t>(start));
  readNext(packed, first);
  const std::int32_t between = packed.position;
  const Read b = readNext(packed, second);
  packedClose(packed);

  PackedFile again;
  if (!open(again)) std::abort();
  packedSeek(again, between);
  const Read alone = readNext(again, second);
  packedClose(again);
  if (alone.wanted != b.wanted || alone.delivered != b.delivered || alone.error != b.error ||
      std::memcmp(alone.bytes.get(), b.bytes.get(), b.wanted) != 0) {
    std::abort();
  }
  return 0;
}
