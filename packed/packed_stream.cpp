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

// The state of one call; nothing of it is used after the call returns.
std::uint16_t bitBuffer;
std::uint8_t bitsLeft;
std::vector<std::uint8_t> input;
std::uint16_t inputLoaded;  // stream bytes in the input buffer
std::uint16_t readIndex;
std::uint32_t bufferOrigin;
std::uint32_t fileSize;
std::uint16_t handle;
std::vector<std::uint8_t> window;
std::uint16_t fill;
std::uint32_t base;
std::uint32_t start;
std::uint32_t target;
std::uint16_t delivered;
std::uint16_t remaining;
std::uint8_t* output;
std::uint8_t marks[256];
std::uint8_t stamp;
// The eager load of a bit word found the stream at its end: harmless unless a
// bit of that word is used.
bool wordMissing;
bool damaged;

void refill() {
  const std::uint32_t from = bufferOrigin + readIndex;
  const std::uint32_t wanted =
      from < fileSize ? std::min<std::uint32_t>(inputBytes, fileSize - from) : 0;
  inputLoaded = 0;
  if (wanted > 0 && pc::dos().seek(handle, static_cast<std::int32_t>(from), 0).ok()) {
    inputLoaded = pc::dos().read(handle, input.data(), static_cast<std::uint16_t>(wanted)).value;
  }
  bufferOrigin = from;
  readIndex = 0;
}

void loadWord() {
  if (readIndex + 2 > inputLoaded) refill();
  if (readIndex + 2 > inputLoaded) {
    wordMissing = true;
    bitBuffer = 0;
  } else {
    bitBuffer = static_cast<std::uint16_t>(input[readIndex] | input[readIndex + 1] << 8);
  }
  readIndex += 2;
}

unsigned readBit() {
  if (wordMissing) {
    damaged = true;
    return 0;
  }
  const unsigned bit = bitBuffer >> 15;
  bitBuffer = static_cast<std::uint16_t>(bitBuffer << 1);
  if (--bitsLeft == 0) {
    loadWord();
    bitsLeft = 16;
  }
  return bit;
}

// 2 <= n <= 15 bits, most significant first.
unsigned readBits(unsigned n) {
  if (wordMissing) {
    damaged = true;
    return 0;
  }
  unsigned value = 0;
  if (n < bitsLeft) {
    value = bitBuffer >> (16 - n);
    bitBuffer = static_cast<std::uint16_t>(bitBuffer << n);
    bitsLeft = static_cast<std::uint8_t>(bitsLeft - n);
  } else {
    const unsigned k = n - bitsLeft;
    value = static_cast<unsigned>(bitBuffer >> (16 - bitsLeft)) << k;
    loadWord();
    if (k > 0) {
      if (wordMissing) damaged = true;
      value |= bitBuffer >> (16 - k);
      bitBuffer = static_cast<std::uint16_t>(bitBuffer << k);
    }
    bitsLeft = static_cast<std::uint8_t>(16 - k);
  }
  if (readIndex >= refillIndex) refill();
  return value;
}

std::uint8_t readLiteral() {
  if (readIndex >= inputLoaded) refill();
  if (readIndex >= inputLoaded) {
    damaged = true;
    return 0;
  }
  return input[readIndex++];
}

std::uint16_t readDistanceA() {
  switch (readBits(3)) {
    case 0:
      return static_cast<std::uint16_t>(1 + readBits(5));
    case 1:
      return static_cast<std::uint16_t>(33 + readBits(6));
    case 2:
      return static_cast<std::uint16_t>(97 + readBits(7));
    case 3:
      return static_cast<std::uint16_t>(readBit() ? 481 + readBits(9) : 225 + readBits(8));
    case 4:
      return static_cast<std::uint16_t>(readBit() ? 2017 + readBits(11) : 993 + readBits(10));
    case 5:
      return static_cast<std::uint16_t>(4065 + readBits(12));
    case 6:
      return static_cast<std::uint16_t>(8161 + readBits(13));
    default:
      return static_cast<std::uint16_t>(16353 + readBits(15));
  }
}

std::uint16_t readLength() {
  if (readBit() == 0) return static_cast<std::uint16_t>(4 + readBit());
  unsigned v = readBits(3);
  if (v != 0) return static_cast<std::uint16_t>(5 + v);
  v = readBits(4);
  if (v != 0) return static_cast<std::uint16_t>(12 + v);
  if (readBit()) return static_cast<std::uint16_t>(28 + readBits(5));
  if (readBit()) return static_cast<std::uint16_t>(60 + readBits(6));
  if (readBit()) return static_cast<std::uint16_t>(124 + readBits(7));
  return static_cast<std::uint16_t>(readBits(14));
}

// The distance back to the byte of the given rank, or 0 if the window holds
// fewer different values than that.
std::uint16_t rankDistance(unsigned rank) {
  unsigned met = 0;
  std::uint16_t source = 0;
  bool found = false;
  for (std::uint16_t i = fill; i-- > 0;) {
    const std::uint8_t value = window[i];
    if (marks[value] == stamp) continue;
    marks[value] = stamp;
    if (++met == rank + 1) {
      source = i;
      found = true;
      break;
    }
  }
  if (++stamp > lastStamp) {
    std::memset(marks, 0, sizeof marks);
    stamp = 1;
  }
  return found ? static_cast<std::uint16_t>(fill - source) : 0;
}

void slideWindow() {
  if (base + slideBytes >= start) {
    const std::uint16_t first = start > base ? static_cast<std::uint16_t>(start - base) : 0;
    const auto n = static_cast<std::uint16_t>(slideBytes - first);
    std::memcpy(output + delivered, window.data() + first, n);
    delivered = static_cast<std::uint16_t>(delivered + n);
    remaining = static_cast<std::uint16_t>(remaining - n);
  }
  std::memmove(window.data(), window.data() + slideBytes, windowBytes - slideBytes);
  base += slideBytes;
  fill = windowBytes - slideBytes;
}

// The steps after every byte put into the window; true when decoding stops.
bool byteAdded() {
  ++fill;
  if (base + fill >= target) return true;
  if (fill == windowBytes) slideWindow();
  return false;
}

bool copyMatch(std::uint16_t distance, std::uint16_t length) {
  if (fill + length <= blockMoveFill && base + fill + length < target) {
    std::uint8_t* to = window.data() + fill;
    const std::uint8_t* from = to - distance;
    if (distance >= length) {
      std::memcpy(to, from, length);
    } else {
      for (std::uint16_t i = 0; i < length; ++i) to[i] = from[i];
    }
    fill = static_cast<std::uint16_t>(fill + length);
    return false;
  }
  for (std::uint16_t i = 0; i < length; ++i) {
    window[fill] = window[fill - distance];
    if (byteAdded()) return true;
  }
  return false;
}

// Decodes codes until the target is reached, an end code comes or the
// stream proves damaged.
void decodeCodes() {
  for (;;) {
    if (readBit() == 0) {
      const std::uint8_t literal = readLiteral();
      if (damaged) return;
      window[fill] = literal;
      if (byteAdded()) return;
      continue;
    }
    std::uint16_t distance = 0;
    std::uint16_t length = 0;
    switch (readBits(2)) {
      case 0:
        distance = readDistanceA();
        length = readLength();
        break;
      case 1:
        distance = readDistanceA();
        length = 3;
        break;
      case 2: {
        const unsigned rank = readBits(4);
        if (damaged) return;
        distance = rankDistance(rank);
        length = 1;
        if (distance == 0) damaged = true;
        break;
      }
      default:
        switch (readBits(2)) {
          case 0:
            distance = static_cast<std::uint16_t>(1 + readBits(5));
            break;
          case 1:
            distance = static_cast<std::uint16_t>(33 + readBits(6));
            break;
          case 2:
            distance = static_cast<std::uint16_t>(97 + readBits(8));
            break;
          default: {
            const unsigned v = readBits(9);
            if (v == escapeValue) {
              const unsigned goOn = readBit();
              if (damaged) return;
              if (goOn) continue;
              // The end code: only right when it comes at or after the target.
              if (base + fill < target) damaged = true;
              return;
            }
            distance = static_cast<std::uint16_t>(353 + v);
          }
        }
        length = 2;
    }
    if (damaged) return;
    if (distance > fill) {
      damaged = true;
      return;
    }
    if (copyMatch(distance, length)) return;
  }
}

// Hands over what the window still holds of the range; the rest of a range
// that a damaged stream did not reach becomes zero.
std::uint16_t finish(std::uint16_t count) {
  const std::uint32_t produced = base + fill;
  const std::uint32_t from = std::max(start, base);
  if (produced > from) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(produced - from, remaining));
    std::memcpy(output + delivered, window.data() + (from - base), n);
    delivered = static_cast<std::uint16_t>(delivered + n);
  }
  if (delivered < count) std::memset(output + delivered, 0, count - delivered);
  std::vector<std::uint8_t>().swap(window);
  std::vector<std::uint8_t>().swap(input);
  return delivered;
}

}  // namespace

std::uint16_t decodeRange(PackedFile& file, std::uint32_t first, std::uint16_t count,
                          std::uint8_t* buffer) {
  handle = file.file.handle;
  const auto end = pc::dos().seek(handle, 0, 2);
  fileSize = end.ok() ? end.value : 0;
  window.assign(windowAllocated, 0);
  input.assign(inputBytes, 0);
  std::memset(marks, 0, sizeof marks);
  stamp = 1;
  fill = 0;
  base = 0;
  delivered = 0;
  remaining = count;
  start = first;
  target = first + count;
  output = buffer;
  wordMissing = false;
  damaged = false;

  bufferOrigin = packedHeaderBytes;
  readIndex = 0;
  inputLoaded = 0;
  refill();
  loadWord();
  bitsLeft = 16;

  decodeCodes();
  if (damaged) packedError = packedDamaged;
  return finish(count);
}
