#include "packed/packed_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/pc.h"

namespace {

constexpr std::uint16_t inputBytes = 10000;
constexpr std::uint16_t refillIndex = 9900;
constexpr std::uint16_t windowBytes = 51000;
constexpr std::uint16_t windowAllocated = 51050;
constexpr std::uint16_t slideBytes = 1000;
// A copy that ends at or below this fill can neither slide the window nor
// need a byte-by-byte pass.
constexpr std::uint16_t blockMoveFill = 50998;
constexpr std::uint16_t escapeValue = 511;
constexpr std::uint8_t lastStamp = 254;

// The state of one call; none of it outlives the call. The procedures that
// work on it are forced inline, so that it stays in registers.
struct Decoder {
  std::uint16_t bitBuffer;
  std::uint8_t bitsLeft;
  std::uint8_t* input;
  std::uint16_t inputLoaded;  // stream bytes in the input buffer
  std::uint16_t readIndex;
  std::uint32_t bufferOrigin;
  std::uint32_t fileSize;
  std::uint16_t handle;
  std::uint8_t* window;
  std::uint16_t fill;
  std::uint32_t base;
  std::uint32_t start;
  std::uint32_t target;
  std::uint16_t delivered;
  std::uint16_t remaining;
  std::uint8_t* output;
  std::uint8_t* marks;
  std::uint8_t stamp;
  // The eager load of a bit word found the stream at its end: harmless unless
  // a bit of that word is used.
  bool wordMissing;
  bool damaged;
};

// Reads the stream from file offset `from` into the input buffer; returns
// the number of bytes loaded, never more than the file holds.
[[gnu::noinline]] std::uint16_t loadInput(std::uint16_t handle, std::uint32_t from,
                                          std::uint32_t fileSize, std::uint8_t* input) {
  if (from >= fileSize) return 0;
  const auto wanted =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(inputBytes, fileSize - from));
  if (!pc::dos().seek(handle, static_cast<std::int32_t>(from), 0).ok()) return 0;
  return pc::dos().read(handle, input, wanted).value;
}

// Moves the input buffer on to the first stream byte not yet consumed.
[[gnu::always_inline]] inline void refill(Decoder& d) {
  d.bufferOrigin += d.readIndex;
  d.readIndex = 0;
  d.inputLoaded = loadInput(d.handle, d.bufferOrigin, d.fileSize, d.input);
}

[[gnu::always_inline]] inline void loadWord(Decoder& d) {
  if (d.readIndex + 2 > d.inputLoaded) refill(d);
  if (d.readIndex + 2 > d.inputLoaded) {
    d.wordMissing = true;
    d.bitBuffer = 0;
  } else {
    d.bitBuffer = static_cast<std::uint16_t>(d.input[d.readIndex] | d.input[d.readIndex + 1] << 8);
  }
  d.readIndex += 2;
}

[[gnu::always_inline]] inline unsigned readBit(Decoder& d) {
  if (d.wordMissing) {
    d.damaged = true;
    return 0;
  }
  const unsigned bit = d.bitBuffer >> 15;
  d.bitBuffer = static_cast<std::uint16_t>(d.bitBuffer << 1);
  if (--d.bitsLeft == 0) {
    loadWord(d);
    d.bitsLeft = 16;
  }
  return bit;
}

// 2 <= n <= 15 bits, most significant first.
[[gnu::always_inline]] inline unsigned readBits(Decoder& d, unsigned n) {
  if (d.wordMissing) {
    d.damaged = true;
    return 0;
  }
  unsigned value = 0;
  if (n < d.bitsLeft) {
    value = d.bitBuffer >> (16 - n);
    d.bitBuffer = static_cast<std::uint16_t>(d.bitBuffer << n);
    d.bitsLeft = static_cast<std::uint8_t>(d.bitsLeft - n);
  } else {
    const unsigned k = n - d.bitsLeft;
    value = static_cast<unsigned>(d.bitBuffer >> (16 - d.bitsLeft)) << k;
    loadWord(d);
    if (k > 0) {
      if (d.wordMissing) d.damaged = true;
      value |= d.bitBuffer >> (16 - k);
      d.bitBuffer = static_cast<std::uint16_t>(d.bitBuffer << k);
    }
    d.bitsLeft = static_cast<std::uint8_t>(16 - k);
  }
  if (d.readIndex >= refillIndex) refill(d);
  return value;
}

[[gnu::always_inline]] inline std::uint8_t readLiteral(Decoder& d) {
  if (d.readIndex >= d.inputLoaded) refill(d);
  if (d.readIndex >= d.inputLoaded) {
    d.damaged = true;
    return 0;
  }
  return d.input[d.readIndex++];
}

[[gnu::always_inline]] inline std::uint16_t readDistanceA(Decoder& d) {
  switch (readBits(d, 3)) {
    case 0:
      return static_cast<std::uint16_t>(1 + readBits(d, 5));
    case 1:
      return static_cast<std::uint16_t>(33 + readBits(d, 6));
    case 2:
      return static_cast<std::uint16_t>(97 + readBits(d, 7));
    case 3:
      return static_cast<std::uint16_t>(readBit(d) ? 481 + readBits(d, 9) : 225 + readBits(d, 8));
    case 4:
      return static_cast<std::uint16_t>(readBit(d) ? 2017 + readBits(d, 11)
                                                   : 993 + readBits(d, 10));
    case 5:
      return static_cast<std::uint16_t>(4065 + readBits(d, 12));
    case 6:
      return static_cast<std::uint16_t>(8161 + readBits(d, 13));
    default:
      return static_cast<std::uint16_t>(16353 + readBits(d, 15));
  }
}

[[gnu::always_inline]] inline std::uint16_t readLength(Decoder& d) {
  if (readBit(d) == 0) return static_cast<std::uint16_t>(4 + readBit(d));
  unsigned v = readBits(d, 3);
  if (v != 0) return static_cast<std::uint16_t>(5 + v);
  v = readBits(d, 4);
  if (v != 0) return static_cast<std::uint16_t>(12 + v);
  if (readBit(d)) return static_cast<std::uint16_t>(28 + readBits(d, 5));
  if (readBit(d)) return static_cast<std::uint16_t>(60 + readBits(d, 6));
  if (readBit(d)) return static_cast<std::uint16_t>(124 + readBits(d, 7));
  return static_cast<std::uint16_t>(readBits(d, 14));
}

// The distance back to the byte of the given rank, or 0 if the window holds
// fewer different values than that.
[[gnu::always_inline]] inline std::uint16_t rankDistance(Decoder& d, unsigned rank) {
  unsigned met = 0;
  std::uint16_t source = 0;
  bool found = false;
  for (std::uint16_t i = d.fill; i-- > 0;) {
    const std::uint8_t value = d.window[i];
    if (d.marks[value] == d.stamp) continue;
    d.marks[value] = d.stamp;
    if (++met == rank + 1) {
      source = i;
      found = true;
      break;
    }
  }
  if (++d.stamp > lastStamp) {
    std::memset(d.marks, 0, 256);
    d.stamp = 1;
  }
  return found ? static_cast<std::uint16_t>(d.fill - source) : 0;
}

[[gnu::always_inline]] inline void slideWindow(Decoder& d) {
  if (d.base + slideBytes >= d.start) {
    const std::uint16_t first = d.start > d.base ? static_cast<std::uint16_t>(d.start - d.base) : 0;
    const auto n = static_cast<std::uint16_t>(slideBytes - first);
    std::memcpy(d.output + d.delivered, d.window + first, n);
    d.delivered = static_cast<std::uint16_t>(d.delivered + n);
    d.remaining = static_cast<std::uint16_t>(d.remaining - n);
  }
  std::memmove(d.window, d.window + slideBytes, windowBytes - slideBytes);
  d.base += slideBytes;
  d.fill = windowBytes - slideBytes;
}

// The steps after every byte put into the window; true when decoding stops.
[[gnu::always_inline]] inline bool byteAdded(Decoder& d) {
  ++d.fill;
  if (d.base + d.fill >= d.target) return true;
  if (d.fill == windowBytes) slideWindow(d);
  return false;
}

[[gnu::always_inline]] inline bool copyMatch(Decoder& d, std::uint16_t distance,
                                             std::uint16_t length) {
  if (d.fill + length <= blockMoveFill && d.base + d.fill + length < d.target) {
    std::uint8_t* to = d.window + d.fill;
    const std::uint8_t* from = to - distance;
    if (distance >= length) {
      std::memcpy(to, from, length);
    } else {
      for (std::uint16_t i = 0; i < length; ++i) to[i] = from[i];
    }
    d.fill = static_cast<std::uint16_t>(d.fill + length);
    return false;
  }
  for (std::uint16_t i = 0; i < length; ++i) {
    d.window[d.fill] = d.window[d.fill - distance];
    if (byteAdded(d)) return true;
  }
  return false;
}

// Decodes codes until the target is reached, an end code comes or the
// stream proves damaged.
[[gnu::always_inline]] inline void decodeCodes(Decoder& d) {
  for (;;) {
    if (readBit(d) == 0) {
      const std::uint8_t literal = readLiteral(d);
      if (d.damaged) return;
      d.window[d.fill] = literal;
      if (byteAdded(d)) return;
      continue;
    }
    std::uint16_t distance = 0;
    std::uint16_t length = 0;
    switch (readBits(d, 2)) {
      case 0:
        distance = readDistanceA(d);
        length = readLength(d);
        break;
      case 1:
        distance = readDistanceA(d);
        length = 3;
        break;
      case 2: {
        const unsigned rank = readBits(d, 4);
        if (d.damaged) return;
        distance = rankDistance(d, rank);
        length = 1;
        if (distance == 0) d.damaged = true;
        break;
      }
      default:
        switch (readBits(d, 2)) {
          case 0:
            distance = static_cast<std::uint16_t>(1 + readBits(d, 5));
            break;
          case 1:
            distance = static_cast<std::uint16_t>(33 + readBits(d, 6));
            break;
          case 2:
            distance = static_cast<std::uint16_t>(97 + readBits(d, 8));
            break;
          default: {
            const unsigned v = readBits(d, 9);
            if (v == escapeValue) {
              const unsigned goOn = readBit(d);
              if (d.damaged) return;
              if (goOn) continue;
              // The end code: only right when it comes at or after the target.
              if (d.base + d.fill < d.target) d.damaged = true;
              return;
            }
            distance = static_cast<std::uint16_t>(353 + v);
          }
        }
        length = 2;
    }
    if (d.damaged) return;
    if (distance > d.fill) {
      d.damaged = true;
      return;
    }
    if (copyMatch(d, distance, length)) return;
  }
}

// Hands over what the window still holds of the range; the rest of a range
// that a damaged stream did not reach becomes zero.
std::uint16_t finish(Decoder& d, std::uint16_t count) {
  const std::uint32_t produced = d.base + d.fill;
  const std::uint32_t from = std::max(d.start, d.base);
  if (produced > from && d.remaining > 0) {
    const auto n =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(produced - from, d.remaining));
    std::memcpy(d.output + d.delivered, d.window + (from - d.base), n);
    d.delivered = static_cast<std::uint16_t>(d.delivered + n);
  }
  if (d.delivered < count) std::memset(d.output + d.delivered, 0, count - d.delivered);
  return d.delivered;
}

}  // namespace

std::uint16_t decodeRange(PackedFile& file, std::uint32_t first, std::uint16_t count,
                          std::uint8_t* buffer) {
  // The window and the input buffer live for this call only.
  std::vector<std::uint8_t> window(windowAllocated, 0);
  std::vector<std::uint8_t> input(inputBytes, 0);
  std::uint8_t marks[256] = {};
  Decoder d{};
  d.handle = file.file.handle;
  const auto end = pc::dos().seek(d.handle, 0, 2);
  d.fileSize = end.ok() ? end.value : 0;
  d.window = window.data();
  d.input = input.data();
  d.marks = marks;
  d.stamp = 1;
  d.remaining = count;
  d.start = first;
  d.target = first + count;
  d.output = buffer;

  d.bufferOrigin = packedHeaderBytes;
  refill(d);
  loadWord(d);
  d.bitsLeft = 16;

  decodeCodes(d);
  if (d.damaged) packedError = packedDamaged;
  return finish(d, count);
}
