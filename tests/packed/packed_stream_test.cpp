#include "packed/packed_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "packed/packed_file.h"
#include "tests/packed/packed_fixture.h"
#include "tools/qzk/packer.h"

namespace packedtest {
namespace {

class StreamTest : public PackedFixture {
 protected:
  // Stores the stream as a packed file of the given size and reads a range.
  ReadResult decode(const Bytes& stream, std::int32_t size, std::int32_t start,
                    std::uint16_t count) {
    writeData("t.qzk", withHeader(stream, size));
    return readRange("t.qzk", start, count);
  }
};

// 100Ah: three literal flags, a long match of distance 3 and the first half of
// its length; 7FFFh after the literals: the rest of the length, the escape;
// then the end code.
const Bytes nineByteStream = {0x0A, 0x10, 0x61, 0x62, 0x63, 0xFF, 0x7F, 0x00, 0x00};

TEST_F(StreamTest, TheNineByteExampleBothWays) {
  const ReadResult r = decode(nineByteStream, 9, 0, 9);
  EXPECT_EQ(r.bytes, bytesOf("abcabcabc"));
  EXPECT_EQ(r.bytesRead, 9);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(qzk::packStream(bytesOf("abcabcabc")), nineByteStream);
}

TEST_F(StreamTest, ALiteralAfterAWordsLastBitComesAfterTheNextWord) {
  // Sixteen literal flags fill the first word; the sixteenth literal stands
  // after the second word, which holds the end code.
  Bytes stream = {0x00, 0x00};
  for (char c = 'a'; c <= 'o'; ++c) stream.push_back(static_cast<std::uint8_t>(c));
  stream.insert(stream.end(), {0xFE, 0xFF, 'p'});
  EXPECT_EQ(decode(stream, 16, 0, 16).bytes, bytesOf("abcdefghijklmnop"));
}

TEST_F(StreamTest, AReadThatUsesExactlyTheBitsLeftLoadsAFullWord) {
  // 0504h: five literal flags, a length-3 match, selector 0 and the five value
  // bits that end the word; 7FFEh: a literal flag and the end code, all sixteen.
  const Bytes stream = {0x04, 0x05, 'a', 'b', 'c', 'd', 'e', 0xFE, 0x7F, 'f'};
  const ReadResult r = decode(stream, 9, 0, 9);
  EXPECT_EQ(r.bytes, bytesOf("abcdeabcf"));
  EXPECT_EQ(r.error, 0);
}

TEST_F(StreamTest, CodesGiveTheirBytes) {
  struct Case {
    const char* name;
    Bytes stream;
    std::string expected;
  };
  const Case cases[] = {
      {"distance 1 repeats one byte", StreamBuilder().literal('x').match(10, 1).end(),
       "xxxxxxxxxxx"},
      {"rank 0 is the newest byte", StreamBuilder().literals("\1\2\2\1\3").rank(0).end(),
       "\1\2\2\1\3\3"},
      {"rank 1 is the newer of the two 1s", StreamBuilder().literals("\1\2\2\1\3").rank(1).end(),
       "\1\2\2\1\3\1"},
      {"rank 2", StreamBuilder().literals("\1\2\2\1\3").rank(2).end(), "\1\2\2\1\3\2"},
      {"the no-operation code outputs nothing",
       StreamBuilder().literal('a').nothing().nothing().literal('b').end(), "ab"},
      {"length 2 at the farthest distance B",
       StreamBuilder().literals(std::string(862, 'q') + "AB").match(2, 863).end(),
       std::string(862, 'q') + "AB" + "qq"},
      {"a long match of length 300", StreamBuilder().literals("xyz").match(300, 3).end(),
       [] {
         std::string s;
         while (s.size() < 303) s += "xyz";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    const auto size = static_cast<std::int32_t>(c.expected.size());
    const ReadResult r = decode(c.stream, size, 0, static_cast<std::uint16_t>(size));
    EXPECT_EQ(r.bytes, bytesOf(c.expected)) << c.name;
    EXPECT_EQ(r.error, 0) << c.name;
  }
}

TEST_F(StreamTest, RanksKeepWorkingAfterTheMarksAreCleared) {
  // 300 rank codes: the recency marks are cleared and restarted on the way.
  StreamBuilder b;
  b.literals("\1\2\3");
  std::string expected = "\1\2\3";
  for (int i = 0; i < 300; ++i) {
    b.rank(2);
    expected += expected[expected.size() - 3];
  }
  const auto size = static_cast<std::uint16_t>(expected.size());
  EXPECT_EQ(decode(b.end(), size, 0, size).bytes, bytesOf(expected));
}

TEST_F(StreamTest, ARequestEndingInsideAMatchStopsThere) {
  const Bytes stream = StreamBuilder().literals("abc").match(6, 3).end();
  writeData("t.qzk", withHeader(stream, 9));
  ReadResult r = readRange("t.qzk", 0, 5);
  EXPECT_EQ(r.bytes, bytesOf("abcab"));
  r = readRange("t.qzk", 4, 3);
  EXPECT_EQ(r.bytes, bytesOf("bca"));
  EXPECT_EQ(r.error, 0);
}

TEST_F(StreamTest, AZeroByteRequestDeliversNothing) {
  writeData("t.qzk", withHeader(nineByteStream, 9));
  for (const std::int32_t start : {0, 4, 9}) {
    const ReadResult r = readRange("t.qzk", start, 0);
    EXPECT_EQ(r.bytesRead, 0);
    EXPECT_EQ(r.error, 0);
  }
  // The end code of an empty file is met at its target: no damage.
  writeData("e.qzk", qzk::packFile({}));
  EXPECT_EQ(readRange("e.qzk", 0, 0).error, 0);
  EXPECT_EQ(readRange("e.qzk", 0, 5).error, packedPastEnd);

  Bytes canary(4, 0xEE);
  PackedFile file;
  packedAssign(file, "t.qzk");
  packedReset(file);
  EXPECT_EQ(decodeRange(file, 3, 0, canary.data()), 0);
  EXPECT_EQ(canary, Bytes(4, 0xEE));
  packedClose(file);
}

TEST_F(StreamTest, TheFarthestDistanceIs49120) {
  // Selector 7 with fifteen value bits of ones.
  StreamBuilder b;
  Bytes expected;
  for (unsigned i = 0; i < 49120; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 7 + i / 251);
    b.literal(v);
    expected.push_back(v);
  }
  b.match(4, 49120);
  expected.insert(expected.end(), expected.begin(), expected.begin() + 4);
  const auto size = static_cast<std::uint16_t>(expected.size());
  const ReadResult r = decode(b.end(), size, 0, size);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.bytes, expected);
}

// Long requests leave the window at its slides: bytes delivered then and at
// the finish come out in order, whatever the start.
TEST_F(StreamTest, RequestsLongerThanTheWindowComeOutWhole) {
  Bytes data(180000);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < data.size(); ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<std::uint8_t>(i % 977 < 400 ? (x >> 16) % 7 : (i * 13) >> 4);
  }
  writeData("t.qzk", qzk::packFile(data));
  for (const std::int32_t start : {0, 1, 999, 1000, 50999, 51000, 51001, 114465}) {
    const ReadResult r = readRange("t.qzk", start, 65535);
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(r.bytesRead, 65535);
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin() + start)) << start;
  }
}

// n more copies of the byte the stream ended with: matches of distance 1,
// and rank 0 (the newest byte) for a last single one.
void repeatLast(StreamBuilder& b, std::uint32_t n) {
  for (; n >= 2; n -= std::min<std::uint32_t>(n, 16383))
    b.match(std::min<std::uint32_t>(n, 16383), 1);
  if (n == 1) b.rank(0);
}

// A rank scan looks back only as far as a window of 51000 bytes that drops
// 1000 at a time would hold: after p bytes, p itself up to 50999, then 50000
// plus the bytes since the last drop.
TEST_F(StreamTest, RankScansSeeOnlyTheFormatsWindow) {
  struct Case {
    std::uint32_t produced;  // bytes before the rank code
    std::uint32_t back;      // how far back the only other value stands
    bool found;
  };
  const Case cases[] = {
      {50999, 50999, true},  {51000, 50000, true},  {51000, 50001, false},  {51500, 50500, true},
      {51500, 50501, false}, {262154, 50154, true}, {262154, 50155, false}, {300999, 50999, true},
  };
  for (const Case& c : cases) {
    // 'B' everywhere but one 'X', then rank 1: the newest value that is not 'B'.
    const std::uint32_t x = c.produced - c.back;
    StreamBuilder b;
    if (x > 0) {
      b.literal('B');
      if (x > 1) repeatLast(b, x - 1);
    }
    b.literal('X').literal('B');
    repeatLast(b, c.produced - x - 2);
    b.rank(1);
    const auto size = static_cast<std::int32_t>(c.produced + 1);
    const ReadResult r = decode(b.end(), size, static_cast<std::int32_t>(c.produced), 1);
    const std::string what = std::to_string(c.produced) + " back " + std::to_string(c.back);
    if (c.found) {
      EXPECT_EQ(r.error, 0) << what;
      EXPECT_EQ(r.bytes, bytesOf("X")) << what;
    } else {
      EXPECT_EQ(r.error, packedDamaged) << what;
      EXPECT_EQ(r.bytesRead, 0) << what;
    }
  }
}

// Literal bytes stand between the bit words. Runs of them that end a word
// cross every place where the input is loaded anew, at every bit phase and
// byte position: the literals and rank codes before them (7 bits, no byte)
// shift both.
TEST_F(StreamTest, LiteralRunsAcrossInputRefillsAtEveryPhase) {
  Bytes noise(70000);
  std::uint32_t x = 99;
  for (auto& byte : noise) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(x >> 23);
  }
  for (int literals = 1; literals <= 18; ++literals) {
    for (int ranks = 0; ranks < 16; ++ranks) {
      StreamBuilder b;
      b.literals(std::string(literals, 'a'));
      for (int i = 0; i < ranks; ++i) b.rank(0);
      for (const std::uint8_t byte : noise) b.literal(byte);
      Bytes expected(literals + ranks, 'a');
      expected.insert(expected.end(), noise.begin(), noise.end());
      writeData("t.qzk", withHeader(b.end(), static_cast<std::int32_t>(expected.size())));
      EXPECT_EQ(readAll("t.qzk"), expected) << literals << " literals, " << ranks << " ranks";
    }
  }
}

}  // namespace
}  // namespace packedtest
