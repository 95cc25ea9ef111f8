/*
 * Checks the packer in two ways: that its output unpacks to the input, and that its parse is as
 * cheap as an exhaustive search can find. Seeded generators make inputs of different character,
 * which roundTrip packs, stores and reads back through the fixture. The parse test needs no
 * emulated PC; it compares the packer's bit count with bruteForceBits on short inputs.
 */
#include "tools/qzk/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "packed/packed_file.h"
#include "tests/packed/packed_fixture.h"

namespace packedtest {
namespace {

// A linear congruential generator, so a seed gives the same data on every run and a failure can be
// repeated. The low eight bits are dropped because they repeat after short periods. The limit must
// not be 0.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next(std::uint32_t limit) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % limit;
  }

 private:
  std::uint32_t state_;
};

Bytes randomBytes(std::size_t n, std::uint32_t alphabet, std::uint32_t seed) {
  Random r(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(r.next(alphabet));
  return out;
}

Bytes text(std::size_t n, std::uint32_t seed) {
  static const char* words[] = {"the ", "music ", "plays ", "on ",    "a ",    "card ",
                                "and ", "every ", "scene ", "turns ", "with ", "it.\n"};
  Random r(seed);
  Bytes out;
  while (out.size() < n) {
    const std::string w = words[r.next(12)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

// Runs of one value of every length, now and then a stretch of noise.
Bytes runs(std::size_t n, std::uint32_t seed) {
  Random r(seed);
  Bytes out;
  while (out.size() < n) {
    const auto value = static_cast<std::uint8_t>(r.next(4) * 60);
    // About one run in four is long, 2000 to 21999 bytes; the others have 1 to 300.
    out.insert(out.end(), r.next(4) == 0 ? 2000 + r.next(20000) : 1 + r.next(300), value);
    for (std::uint32_t k = r.next(30); k > 0; --k)
      out.push_back(static_cast<std::uint8_t>(r.next(256)));
  }
  out.resize(n);
  return out;
}

// Like a module or a program: records of small integers, samples, tables.
Bytes binary(std::size_t n, std::uint32_t seed) {
  Random r(seed);
  Bytes out;
  int wave = 0;
  while (out.size() < n) {
    switch (r.next(3)) {
      case 0:
        for (int i = 0; i < 64; ++i) {
          const std::uint32_t v = r.next(8) == 0 ? r.next(65536) : r.next(16);
          out.push_back(static_cast<std::uint8_t>(v));
          out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        break;
      case 1:
        for (int i = 0; i < 500; ++i) {
          wave += static_cast<int>(r.next(9)) - 4;
          out.push_back(static_cast<std::uint8_t>(wave));
        }
        break;
      default: {
        // Copies an earlier stretch that starts at most 5000 bytes back. The length is capped at
        // what already exists, so on an empty buffer it is 0 and the loop simply draws again.
        const std::size_t from = out.size() > 5000 ? out.size() - 1 - r.next(5000) : 0;
        const std::size_t length = std::min<std::size_t>(20 + r.next(400), out.size() - from);
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
      }
    }
  }
  out.resize(n);
  return out;
}

class PackerTest : public PackedFixture {
 protected:
  Bytes roundTrip(const Bytes& data) {
    const Bytes packed = qzk::packFile(data);
    writeData("r.qzk", packed);
    return readAll("r.qzk");
  }
};

TEST_F(PackerTest, RoundTripsOverVariedInputs) {
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"random", randomBytes(70000, 256, 1)},
      {"few values", randomBytes(90000, 3, 2)},
      {"text", text(120000, 3)},
      {"runs", runs(200000, 4)},
      {"binary", binary(300000, 5)},
      {"zeros", Bytes(130000, 0)},
      {"50999", binary(50999, 6)},
      {"51000", binary(51000, 7)},
      {"51001", text(51001, 8)},
      {"52000", runs(52000, 9)},
      {"102001", binary(102001, 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundTrip(c.data), c.data) << c.name;
    EXPECT_EQ(packedError, 0) << c.name;
  }
}

TEST_F(PackerTest, TheSameInputGivesTheSameBytes) {
  const Bytes data = binary(80000, 11);
  EXPECT_EQ(qzk::packFile(data), qzk::packFile(data));
}

// A rank code may only name a byte that the decoder's window still holds: it
// drops its oldest 1000 bytes at every 1000 bytes after the first 51000.
TEST_F(PackerTest, RankCodesRespectTheSlidingWindow) {
  struct Case {
    std::size_t first, second;
  };
  // The oldest byte held is 1000 from position 51000 on and 2000 from 52000 on. So at 52500 the
  // byte at 2000 can be named but 1999 cannot; at 51999 the limit lies between 999 and 1000, and
  // at 51000 byte 0 has just gone.
  const Case cases[] = {{1999, 52500}, {2000, 52500}, {999, 51999}, {1000, 51999},
                        {0, 50999},    {0, 51000},    {1000, 51000}};
  for (const Case& c : cases) {
    Bytes data = randomBytes(c.second + 10, 3, 12);
    // The noise holds only 0, 1 and 2, so 200 stands at these two places alone. With the 7 before
    // the second, at most four other values are newer, which keeps its rank within the 16 a code
    // can express.
    data[c.first] = 200;
    data[c.second] = 200;
    data[c.second - 1] = 7;  // no pair match that would make the rank code needless
    data[c.second + 1] = 9;
    EXPECT_EQ(roundTrip(data), data) << c.first << " " << c.second;
  }
}

// The cheapest parse, found the slow way: every distance and every length.
std::uint64_t bruteForceBits(const Bytes& data) {
  // The costs count prefix and value bits together. The search has no end of its own, so d must
  // not exceed 49120, which the loop over distances ensures.
  const auto distanceA = [](std::size_t d) -> unsigned {
    const std::size_t last[] = {32, 96, 224, 480, 992, 2016, 4064, 8160, 16352, 49120};
    const unsigned bits[] = {8, 9, 10, 12, 13, 14, 15, 15, 16, 18};
    for (int i = 0;; ++i)
      if (d <= last[i]) return bits[i];
  };
  const auto distanceB = [](std::size_t d) -> unsigned {
    return d <= 32 ? 7 : d <= 96 ? 8 : d <= 352 ? 10 : 11;
  };
  const auto lengthBits = [](std::size_t l) -> unsigned {
    return l <= 5     ? 2
           : l <= 12  ? 4
           : l <= 27  ? 8
           : l <= 59  ? 14
           : l <= 123 ? 16
           : l <= 251 ? 18
                      : 25;
  };
  const std::size_t n = data.size();
  // toEnd[p] is the fewest bits for everything from p on, without the end code. Going backwards,
  // each code at p leads to a later position whose cost is already known.
  std::vector<std::uint64_t> toEnd(n + 1, 0);
  std::vector<std::size_t> common(n + 1, 0);  // common[d]: the match at distance d here
  for (std::size_t p = n; p-- > 0;) {
    for (std::size_t d = 1; d <= p; ++d) {
      // Before this line common[d] still belongs to p + 1, so equal bytes here make that match one
      // longer and unequal ones end it.
      common[d] = data[p] == data[p - d] ? std::min<std::size_t>(common[d] + 1, 16383) : 0;
    }
    std::uint64_t best = 9 + toEnd[p + 1];
    // The rank is the number of different values newer than the last copy of this byte: after 1 2
    // 2 1 3, a 2 has rank 2.
    unsigned rank = 0;
    bool seen[256] = {};
    for (std::size_t i = p; i-- > 0;) {
      if (seen[data[i]]) continue;
      if (data[i] == data[p]) {
        if (rank < 16) best = std::min<std::uint64_t>(best, 7 + toEnd[p + 1]);
        break;
      }
      seen[data[i]] = true;
      ++rank;
    }
    // A length that a closer distance also reaches costs no less here.
    std::size_t reached = 1;
    for (std::size_t d = 1; d <= std::min<std::size_t>(p, 49120); ++d) {
      for (std::size_t l = reached + 1; l <= common[d]; ++l) {
        std::uint64_t bits = 0;
        if (l == 2) {
          if (d > 863) continue;
          bits = 3 + distanceB(d);
        } else {
          // Length 3 is told by the code type and needs no length code. For abcabcabc, three
          // literals cost 27 bits and the match of length 6 at distance 3 costs 3 + 8 + 4, 42 in
          // all.
          bits = 3 + distanceA(d) + (l == 3 ? 0 : lengthBits(l));
        }
        best = std::min(best, bits + toEnd[p + l]);
      }
      reached = std::max(reached, common[d]);
    }
    toEnd[p] = best;
  }
  return toEnd[0];
}

TEST(PackerParse, FindsTheFewestBits) {
  struct Case {
    const char* name;
    Bytes data;
  };
  Bytes blocks = randomBytes(600, 256, 13);
  for (int i = 0; i < 4; ++i) blocks.insert(blocks.end(), blocks.begin(), blocks.begin() + 600);
  // The changed byte breaks the repeat at distance 600 both here and at 2300, where distance 1200
  // still matches.
  blocks[1700] ^= 1;
  Bytes farApart = randomBytes(2600, 256, 14);
  // The last 40 bytes repeat the first at distance 2560: 3 + 15 + 14 = 32 bits as one match,
  // against 360 as literals.
  std::copy(farApart.begin(), farApart.begin() + 40, farApart.end() - 40);
  // With at most 3000 bytes each, the slow search stays affordable and the sliding window, which
  // it ignores, never drops anything.
  const Case cases[] = {
      {"two values", randomBytes(2500, 2, 15)},
      {"five values", randomBytes(2500, 5, 16)},
      {"random", randomBytes(2000, 256, 17)},
      {"text", text(2500, 18)},
      {"runs", runs(3000, 19)},
      {"binary", binary(3000, 20)},
      {"zeros", Bytes(1500, 0)},
      {"repeated blocks", blocks},
      {"a repeat far apart", farApart},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qzk::cheapestBits(c.data), bruteForceBits(c.data)) << c.name;
}

}  // namespace
}  // namespace packedtest
