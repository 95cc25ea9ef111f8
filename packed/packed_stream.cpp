#include "packed/packed_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/pc.h"
#include "state/show_state.h"

namespace {

// The input buffer is refilled whenever fewer bytes than one code can take
// are left in it: four bit words, or sixteen literal bytes and a word. Past the
// stream's last byte stand zeros, so a code can be taken apart before it is
// known whether it ran past the end.
constexpr std::uint32_t inputBytes = 32768;
constexpr std::uint32_t codeBytes = 24;
constexpr std::uint32_t inputPadding = 64;
constexpr std::uint32_t noEnd = 0xFFFFFFFF;

// The window holds far more than a code can reach back (49120 bytes by
// distance, 51000 by a rank scan), so that it has to move only once per
// 192 KiB of output. Copies may write up to 31 bytes past what they produce.
constexpr std::uint32_t windowBytes = 1u << 18;
constexpr std::uint32_t windowKept = 1u << 16;
constexpr std::uint32_t copyOverrun = 32;

// The format's own window holds 51000 bytes and drops 1000 at a time; a rank
// scan that passes its oldest byte finds nothing.
constexpr std::uint32_t formatWindowBytes = 51000;
constexpr std::uint32_t formatWindowSlide = 1000;

constexpr unsigned escapeValue = 511;
constexpr std::uint8_t lastStamp = 254;

// The decoder's state. It outlives a call only for the file it belongs to:
// a read that starts at or after the output the previous read ended with
// goes on from there; anything else starts again from the stream's first code.
struct Stream {
  bool kept = false;
  const PackedFile* owner = nullptr;
  const platform::Dos* dos = nullptr;
  std::uint16_t handle = 0;
  std::uint32_t fileSize = 0;

  std::uint32_t bufferOrigin = 0;   // file offset of input[0]
  std::uint32_t loaded = 0;         // stream bytes in the input buffer
  std::uint32_t streamEnd = noEnd;  // input index where the stream ends, once loaded
  std::uint32_t readIndex = 0;

  std::uint64_t bitBuffer = 0;  // the current word's unused bits at the top, zeros below
  unsigned bitsLeft = 0;        // 1..16
  bool wordMissing = false;     // the current word lies past the stream's end

  std::uint64_t produced = 0;    // output bytes decoded so far
  std::uint64_t windowBase = 0;  // the output byte at window[0]
  std::uint32_t matchDistance = 0;
  std::uint32_t matchLeft = 0;  // bytes of a match that the previous read's end cut off
  bool ended = false;           // the end code was read
  std::uint8_t stamp = 1;       // the rank scan's mark
};

Stream stream;
std::uint8_t input[inputBytes + inputPadding];
std::uint8_t window[windowBytes + copyOverrun];
std::uint8_t marks[256];

// One call's range of output bytes and where they go.
struct Request {
  std::uint64_t start;
  std::uint64_t target;
  std::uint8_t* buffer;
};

enum class Kind : std::uint8_t { literal, match, rank };

// What the first seven bits of a code say: a literal flag, or the flag, the
// code type and the selector of its distance code (with the one extra bit of
// distance A's selectors 3 and 4); then how many value bits follow and the
// value's offset. A rank code's value is the rank. A match's length is
// `length`, or for a long match (lengthMask all ones) what its length code
// says; `escape` is the value that is no distance (none: above any value).
struct Head {
  Kind kind;
  std::uint8_t prefixBits;
  std::uint8_t valueBits;
  std::uint8_t length;
  std::uint8_t lengthMask;
  std::uint16_t offset;
  std::uint16_t escape;
};

constexpr auto heads = [] {
  struct Distance {
    std::uint8_t selectorBits;
    std::uint8_t valueBits;
    std::uint16_t offset;
  };
  // Distance A by its 3-bit selector and the extra bit: index selector * 2 + bit.
  constexpr Distance distanceA[16] = {{3, 5, 1},     {3, 5, 1},     {3, 6, 33},     {3, 6, 33},
                                      {3, 7, 97},    {3, 7, 97},    {4, 8, 225},    {4, 9, 481},
                                      {4, 10, 993},  {4, 11, 2017}, {3, 12, 4065},  {3, 12, 4065},
                                      {3, 13, 8161}, {3, 13, 8161}, {3, 15, 16353}, {3, 15, 16353}};
  constexpr Distance distanceB[4] = {{2, 5, 1}, {2, 6, 33}, {2, 8, 97}, {2, 9, 353}};
  constexpr std::uint16_t noEscape = 0xFFFF;
  std::array<Head, 128> table{};
  for (unsigned i = 0; i < 128; ++i) {
    const unsigned type = i >> 4 & 3;
    if ((i & 0x40) == 0) {
      table[i] = {Kind::literal, 1, 0, 0, 0, 0, noEscape};
    } else if (type == 2) {
      table[i] = {Kind::rank, 3, 4, 1, 0, 0, noEscape};
    } else if (type == 3) {
      const unsigned selector = i >> 2 & 3;
      const Distance& d = distanceB[selector];
      table[i] = {Kind::match,
                  static_cast<std::uint8_t>(3 + d.selectorBits),
                  d.valueBits,
                  2,
                  0,
                  d.offset,
                  static_cast<std::uint16_t>(selector == 3 ? escapeValue : noEscape)};
    } else {
      const Distance& d = distanceA[i & 15];
      table[i] = {Kind::match,
                  static_cast<std::uint8_t>(3 + d.selectorBits),
                  d.valueBits,
                  static_cast<std::uint8_t>(type == 0 ? 0 : 3),
                  static_cast<std::uint8_t>(type == 0 ? 0xFF : 0),
                  d.offset,
                  noEscape};
    }
  }
  return table;
}();

struct LengthCode {
  std::uint8_t bits;  // 0: the prefix 1 000 0000 of the longer forms
  std::uint8_t length;
};

// The long match's length by its first eight bits: 0 b, 1 vvv, 1 000 vvvv.
constexpr auto lengthCodes = [] {
  std::array<LengthCode, 256> codes{};
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned v3 = i >> 4 & 7;
    const unsigned v4 = i & 15;
    if ((i & 0x80) == 0) {
      codes[i] = {2, static_cast<std::uint8_t>(4 + (i >> 6))};
    } else if (v3 != 0) {
      codes[i] = {4, static_cast<std::uint8_t>(5 + v3)};
    } else if (v4 != 0) {
      codes[i] = {8, static_cast<std::uint8_t>(12 + v4)};
    }
  }
  return codes;
}();

[[gnu::always_inline]] inline std::uint64_t wordAt(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(p[0] | p[1] << 8);
}

// The four bit words that start at p, the first at the top.
[[gnu::always_inline]] inline std::uint64_t wordsAt(const std::uint8_t* p) {
  return wordAt(p) << 48 | wordAt(p + 2) << 32 | wordAt(p + 4) << 16 | wordAt(p + 6);
}

// Moves the unused input to the front and loads the stream's next bytes.
[[gnu::noinline]] void refill() {
  Stream& s = stream;
  const std::uint32_t unused = s.loaded - s.readIndex;
  std::memmove(input, input + s.readIndex, unused);
  s.bufferOrigin += s.readIndex;
  s.readIndex = 0;
  s.loaded = unused;
  const std::uint32_t from = s.bufferOrigin + unused;
  const std::uint32_t wanted =
      from < s.fileSize ? std::min(inputBytes - unused, s.fileSize - from) : 0;
  std::uint32_t got = 0;
  if (wanted > 0 && pc::dos().seek(s.handle, static_cast<std::int32_t>(from), 0).ok()) {
    got = pc::dos().read(s.handle, input + unused, static_cast<std::uint16_t>(wanted)).value;
  }
  s.loaded += got;
  // A read that brings less than asked for ends the stream there.
  if (got < wanted || from + got >= s.fileSize) s.streamEnd = s.loaded;
  std::memset(input + s.loaded, 0, inputPadding);
}

void startStream(const PackedFile& file, std::uint32_t fileSize) {
  Stream& s = stream;
  s = Stream{};
  s.owner = &file;
  s.dos = &pc::dos();
  s.handle = file.file.handle;
  s.fileSize = fileSize;
  s.bufferOrigin = packedHeaderBytes;
  refill();
  s.bitBuffer = wordAt(input) << 48;
  s.bitsLeft = 16;
  s.readIndex = 2;
  s.wordMissing = s.readIndex > s.streamEnd;
  std::memset(marks, 0, sizeof marks);
}

// Output bytes [from, to) that the window holds, into the request's buffer
// where they fall inside its range.
void deliver(const Request& r, std::uint64_t from, std::uint64_t to) {
  from = std::max(from, r.start);
  to = std::min(to, r.target);
  if (from >= to) return;
  std::memcpy(r.buffer + (from - r.start), window + (from - stream.windowBase), to - from);
}

void slideWindow(const Request& r) {
  constexpr std::uint32_t dropped = windowBytes - windowKept;
  deliver(r, stream.windowBase, stream.windowBase + dropped);
  std::memmove(window, window + dropped, windowKept);
  stream.windowBase += dropped;
}

// Copies n bytes from distance back, as byte by byte in increasing order: a
// distance below the length repeats the last `distance` bytes.
[[gnu::always_inline]] inline void copyMatch(std::uint8_t* to, std::uint32_t distance,
                                             std::uint32_t n) {
  const std::uint8_t* from = to - distance;
  if (distance >= 16) {
    for (std::uint32_t i = 0; i < n; i += 16) std::memcpy(to + i, from + i, 16);
    return;
  }
  std::uint32_t i = 0;
  for (const std::uint32_t head = std::min(n, 16u); i < head; ++i) to[i] = from[i];
  // From here on the bytes repeat with a period of at least 16.
  const std::uint32_t period = distance * ((16 + distance - 1) / distance);
  for (; i < n; i += 16) std::memcpy(to + i, to + i - period, 16);
}

// How far back a rank scan may look: the bytes the format's window holds.
std::uint32_t scanReach(std::uint64_t produced) {
  if (produced < formatWindowBytes) return static_cast<std::uint32_t>(produced);
  const std::uint32_t kept = formatWindowBytes - formatWindowSlide;
  return kept + static_cast<std::uint32_t>((produced - kept) % formatWindowSlide);
}

// The distance back to the byte of the given rank, or 0 when the scan passes
// the oldest byte first. A value is new in this scan when its mark is not
// the scan's stamp; every byte is marked, new or not, so that no branch
// depends on it.
[[gnu::always_inline]] inline std::uint32_t rankDistance(const std::uint8_t* newest, unsigned rank,
                                                         std::uint64_t produced) {
  const std::uint32_t reach = scanReach(produced);
  const std::uint8_t stamp = stream.stamp;
  unsigned distinct = 0;
  std::uint32_t found = 0;
  for (std::uint32_t back = 1; back <= reach; ++back) {
    const std::uint8_t value = newest[-static_cast<std::ptrdiff_t>(back)];
    distinct += marks[value] != stamp;
    marks[value] = stamp;
    if (distinct > rank) {
      found = back;
      break;
    }
  }
  // The stamps run from 1 to 254; then the marks start again from zero.
  if (stamp == lastStamp) {
    std::memset(marks, 0, sizeof marks);
    stream.stamp = 1;
  } else {
    stream.stamp = static_cast<std::uint8_t>(stamp + 1);
  }
  return found;
}

// The hot part of the decoder's state, kept in registers while codes follow
// each other. The bit reservoir holds the current word's unused bits and, at
// a guess, the words that follow it in the stream: that guess holds until a
// literal takes its byte from where they stood.
struct Cursor {
  std::uint64_t bits;      // at the top; below `count` only more stream bits or zeros
  unsigned count;          // the current word's bits left, plus 16 per word after it
  std::uint32_t wordsEnd;  // input index after the last word in the reservoir
  std::uint32_t fill;      // window bytes in use
  bool wordMissing;

  unsigned bitsLeft() const { return ((count - 1) & 15) + 1; }
  // Where the next literal byte or word stands: after the current word.
  std::uint32_t readIndex() const { return wordsEnd - 2 * ((count - 1) >> 4); }
};

enum class Step { decoded, cut, damaged, ended };

// Tops the reservoir up to 49 bits or more.
[[gnu::always_inline]] inline void topUp(Cursor& c) {
  c.bits |= wordsAt(input + c.wordsEnd) >> c.count;
  const unsigned words = (64 - c.count) >> 4;
  c.count += 16 * words;
  c.wordsEnd += 2 * words;
}

// Uses the top `used` bits; the word after the last bit used counts as
// loaded at once, also when that bit ends a word. Checked, a bit from a word
// past streamEnd is damage, and a loaded word past it is missing.
template <bool checked>
[[gnu::always_inline]] inline bool useBits(Cursor& c, unsigned used, std::uint32_t streamEnd) {
  const unsigned rest = c.count - used;
  if (checked && c.wordsEnd - 2 * (rest >> 4) > streamEnd) return false;
  c.bits <<= used;
  c.count = rest;
  if (checked) c.wordMissing = c.readIndex() > streamEnd;
  return true;
}

// A run of literals: their bytes follow each other in the stream, except
// that the word after the one whose last flag is used stands before the
// last byte.
template <bool checked>
[[gnu::always_inline]] inline Step literals(Cursor& c, std::uint32_t limit,
                                            std::uint32_t streamEnd) {
  const unsigned bitsLeft = c.bitsLeft();
  const std::uint32_t readIndex = c.readIndex();
  std::uint8_t* const to = window + c.fill;
  const unsigned flags = std::min(static_cast<unsigned>(std::countl_zero(c.bits)), bitsLeft);
  const unsigned n = std::min(flags, limit - c.fill);
  const bool endsWord = n == bitsLeft;
  const unsigned plain = n - endsWord;
  const std::uint32_t word = readIndex + plain;
  if (checked && (readIndex + plain > streamEnd || (endsWord && word + 2 >= streamEnd))) {
    c.fill += std::min(plain, streamEnd > readIndex ? streamEnd - readIndex : 0);
    std::memcpy(to, input + readIndex, 16);
    return Step::damaged;
  }
  std::memcpy(to, input + readIndex, 16);
  // Where the run does not end the word this byte lies past it, unused.
  to[plain] = input[word + 2];
  const unsigned rest = bitsLeft - n;
  c.bits = endsWord ? wordAt(input + word) << 48 : c.bits << n & ~(~std::uint64_t{0} >> rest);
  c.count = endsWord ? 16 : rest;
  c.wordsEnd = endsWord ? word + 3 : word;
  c.fill += n;
  return Step::decoded;
}

// A copy of length bytes from distance back, cut where the window's use
// reaches limit; the rest is left pending.
[[gnu::always_inline]] inline Step match(Cursor& c, std::uint32_t distance, std::uint32_t length,
                                         std::uint32_t limit, std::uint64_t windowBase) {
  if (distance > windowBase + c.fill) return Step::damaged;
  const std::uint32_t n = std::min(length, limit - c.fill);
  copyMatch(window + c.fill, distance, n);
  c.fill += n;
  if (n == length) return Step::decoded;
  stream.matchDistance = distance;
  stream.matchLeft = length - n;
  return Step::cut;
}

// Decodes one code into the window, up to limit bytes of it in use. Checked
// decoding is for the stream's last bytes: nothing past streamEnd may be used.
template <bool checked>
[[gnu::always_inline]] inline Step decodeCode(Cursor& c, std::uint32_t limit,
                                              std::uint32_t streamEnd, std::uint64_t windowBase) {
  if (checked && c.wordMissing) return Step::damaged;
  if (static_cast<std::int64_t>(c.bits) >= 0) return literals<checked>(c, limit, streamEnd);
  topUp(c);
  const std::uint64_t v = c.bits;
  const Head& head = heads[v >> 57];
  unsigned used = head.prefixBits + head.valueBits;
  const auto value = static_cast<std::uint32_t>(v << head.prefixBits >> (64 - head.valueBits));
  if (head.kind == Kind::rank) {
    if (!useBits<checked>(c, used, streamEnd)) return Step::damaged;
    std::uint8_t* const to = window + c.fill;
    const std::uint32_t distance = rankDistance(to, value, windowBase + c.fill);
    if (distance == 0) return Step::damaged;
    *to = to[-static_cast<std::ptrdiff_t>(distance)];
    ++c.fill;
    return Step::decoded;
  }
  const auto take = [&](unsigned n) {
    const auto bits = static_cast<std::uint32_t>(v << used >> (64 - n));
    used += n;
    return bits;
  };
  // Looked up for every match, used by long ones, so that no branch tells
  // the kinds of match apart.
  const LengthCode& code = lengthCodes[v << used >> 56];
  std::uint32_t length = head.length | (code.length & head.lengthMask);
  used += code.bits & head.lengthMask;
  if (head.lengthMask != 0 && code.bits == 0) [[unlikely]] {
    used += 8;
    if (take(1)) {
      length = 28 + take(5);
    } else if (take(1)) {
      length = 60 + take(6);
    } else if (take(1)) {
      length = 124 + take(7);
    } else {
      length = take(14);
    }
  } else if (value == head.escape) [[unlikely]] {
    const bool goOn = take(1);
    if (!useBits<checked>(c, used, streamEnd)) return Step::damaged;
    return goOn ? Step::decoded : Step::ended;
  }
  if (!useBits<checked>(c, used, streamEnd)) return Step::damaged;
  return match(c, head.offset + value, length, limit, windowBase);
}

// Decodes until stopAt output bytes exist or an end code comes; false when
// the stream proves damaged first.
bool decodeUntil(const Request& r, std::uint64_t stopAt) {
  Stream& s = stream;
  Cursor c{s.bitBuffer, s.bitsLeft, s.readIndex,
           static_cast<std::uint32_t>(s.produced - s.windowBase), s.wordMissing};
  Step step = Step::decoded;
  for (;;) {
    if (s.windowBase + c.fill >= stopAt) break;
    if (c.fill == windowBytes) {
      slideWindow(r);
      c.fill = windowKept;
    }
    const auto limit =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(windowBytes, stopAt - s.windowBase));
    if (s.matchLeft > 0) {
      const std::uint32_t n = std::min(s.matchLeft, limit - c.fill);
      copyMatch(window + c.fill, s.matchDistance, n);
      s.matchLeft -= n;
      c.fill += n;
      continue;
    }
    if (c.wordsEnd + codeBytes > s.loaded && s.streamEnd == noEnd) {
      const std::uint32_t readIndex = c.readIndex();
      s.readIndex = readIndex;
      refill();
      c.wordsEnd -= readIndex;
    }
    const std::uint32_t loaded = s.loaded;
    const std::uint32_t streamEnd = s.streamEnd;
    const std::uint64_t windowBase = s.windowBase;
    if (c.wordsEnd + codeBytes <= loaded) {
      // Every byte these codes can touch is loaded and inside the stream.
      const std::uint32_t lastIndex = loaded - codeBytes;
      do {
        step = decodeCode<false>(c, limit, streamEnd, windowBase);
      } while (step == Step::decoded && c.fill < limit && c.wordsEnd <= lastIndex);
    } else {
      step = decodeCode<true>(c, limit, streamEnd, windowBase);
    }
    if (step == Step::damaged || step == Step::ended) break;
  }
  s.bitsLeft = c.bitsLeft();
  s.bitBuffer = c.bits & ~(~std::uint64_t{0} >> s.bitsLeft);
  s.readIndex = c.readIndex();
  s.wordMissing = c.wordMissing;
  s.produced = s.windowBase + c.fill;
  if (step == Step::damaged) return false;
  if (step == Step::ended) {
    s.ended = true;
    return s.produced >= r.target;
  }
  return true;
}

}  // namespace

std::uint16_t decodeRange(PackedFile& file, std::uint32_t first, std::uint16_t count,
                          std::uint8_t* buffer) {
  Stream& s = stream;
  const bool continues = s.kept && s.owner == &file && s.dos == &pc::dos() &&
                         s.handle == file.file.handle && s.produced <= first;
  if (!continues) {
    const auto end = pc::dos().seek(file.file.handle, 0, 2);
    startStream(file, end.ok() ? end.value : 0);
  }

  const Request r{first, std::uint64_t{first} + count, buffer};
  // Decoding goes on until a byte at or past the target is produced, so a
  // read of nothing at the start still takes the first code.
  const bool good =
      s.ended ? s.produced >= r.target : decodeUntil(r, std::max<std::uint64_t>(r.target, 1));
  deliver(r, s.windowBase, s.produced);
  const std::uint64_t produced = std::min(s.produced, r.target);
  const auto delivered = static_cast<std::uint16_t>(produced > first ? produced - first : 0);
  // The part of the range that a damaged stream did not reach becomes zero.
  if (delivered < count) std::memset(buffer + delivered, 0, count - delivered);
  s.kept = good;
  if (!good) packedError = packedDamaged;
  return delivered;
}

void forgetStream(const PackedFile& file) {
  if (stream.owner == &file) stream.kept = false;
}
