#include "packed/packed_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dos_names.h"
#include "tests/packed/packed_fixture.h"
#include "tools/qzk/packer.h"

namespace packedtest {
namespace {

constexpr auto fileNotFound = static_cast<std::uint8_t>(platform::DosError::fileNotFound);
constexpr auto notOpen = static_cast<std::uint8_t>(platform::DosError::invalidHandle);

class PackedFileTest : public PackedFixture {
 protected:
  // A packed file of `text`, named t.qzk.
  void store(std::string_view text) { writeData("t.qzk", qzk::packFile(bytesOf(text))); }
};

TEST_F(PackedFileTest, HeaderChecksCloseTheFileAgain) {
  struct Case {
    const char* name;
    Bytes file;
    std::uint8_t error;
  };
  const Bytes stream = qzk::packStream(bytesOf("hello"));
  Bytes wrongSignature = withHeader(stream, 5);
  wrongSignature[2] = 'X';
  Bytes version9 = withHeader(stream, 5);
  version9[3] = 9;
  const Case cases[] = {
      {"empty", {}, packedNotPacked},
      {"8 bytes", {'Q', 'Z', 'K', 10, 0, 0, 0, 0}, packedNotPacked},
      {"wrong signature", wrongSignature, packedNotPacked},
      {"version 9", version9, packedWrongVersion},
      {"negative size", withHeader(stream, -1), packedDamaged},
  };
  for (const Case& c : cases) {
    writeData("bad.qzk", c.file);
    PackedFile file;
    packedAssign(file, "bad.qzk");
    packedReset(file);
    EXPECT_EQ(packedError, c.error) << c.name;
    std::uint8_t buffer[4] = {};
    std::uint16_t bytesRead = 77;
    packedRead(file, buffer, 4, bytesRead);
    EXPECT_EQ(packedError, notOpen) << c.name;
    EXPECT_EQ(bytesRead, 77) << c.name;
    packedClose(file);
    EXPECT_EQ(packedError, notOpen) << c.name;
  }
}

TEST_F(PackedFileTest, AMissingFileGivesTheFileLayersCode) {
  PackedFile file;
  packedAssign(file, "nothere.qzk");
  EXPECT_EQ(packedError, 0);
  packedReset(file);
  EXPECT_EQ(packedError, fileNotFound);
  EXPECT_EQ(packedSize(file), 0);
  EXPECT_EQ(packedError, notOpen);
}

TEST_F(PackedFileTest, ReadsAreShortenedAtTheUnpackedSize) {
  store("abcdefghi");
  struct Case {
    std::int32_t seek;
    std::uint16_t count;
    std::string bytes;
    std::uint8_t error;
  };
  const Case cases[] = {
      {0, 9, "abcdefghi", 0},                                       // ends exactly at the size
      {5, 10, "fghi", packedPastEnd}, {100, 5, "", packedPastEnd},  // the seek stops at the size
      {9, 1, "", packedPastEnd},      {-5, 2, "ab", 0},             // no position before the start
  };
  for (const Case& c : cases) {
    const ReadResult r = readRange("t.qzk", c.seek, c.count);
    EXPECT_EQ(r.error, c.error) << c.seek;
    ASSERT_EQ(r.bytesRead, c.bytes.size()) << c.seek;
    EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + r.bytesRead), bytesOf(c.bytes)) << c.seek;
  }
}

TEST_F(PackedFileTest, ReadsFollowEachOtherAndSizeDoesNotDisturbThem) {
  store("0123456789");
  PackedFile file;
  packedAssign(file, "t.qzk");
  packedReset(file);
  std::string seen;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t buffer[3] = {};
    std::uint16_t n = 0;
    packedRead(file, buffer, 3, n);
    seen.append(buffer, buffer + n);
    EXPECT_EQ(packedSize(file), 10);
  }
  EXPECT_EQ(seen, "0123456789");
  EXPECT_EQ(file.position, 10);
  packedClose(file);
  EXPECT_EQ(packedError, 0);
}

TEST_F(PackedFileTest, UnpackToFileWritesEveryPiece) {
  for (const std::size_t size : {0, 5, 767, 768, 1536, 1537, 20000}) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * i >> 3);
    writeData("m.qzk", qzk::packFile(data));
    unpackToFile("c:\\plain.bin", "M.QZK");
    EXPECT_EQ(packedError, 0) << size;
    EXPECT_EQ(driveCFile("plain.bin"), data) << size;
  }
}

TEST_F(PackedFileTest, UnpackToFileOfAMissingFileLeavesItEmpty) {
  unpackToFile("c:\\plain.bin", "nothere.qzk");
  EXPECT_TRUE(driveCFile("plain.bin").empty());
}

// A header that claims more than the stream holds: the unpacking stops at the
// read that runs into the end code instead of filling the disk.
TEST_F(PackedFileTest, UnpackToFileStopsAtADamagedStream) {
  Bytes data(2000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i % 13 + i / 97);
  writeData("m.qzk", withHeader(qzk::packStream(data), 0x7FFFFFFF));
  unpackToFile("c:\\plain.bin", "m.qzk");
  EXPECT_EQ(packedError, packedDamaged);
  EXPECT_EQ(driveCFile("plain.bin"), data);
}

class PackedFileOnASmallDriveC : public PackedFixture {
 protected:
  PackedFileOnASmallDriveC() : PackedFixture(1 << 20) {}
};

// A file that unpacks to more than drive C: holds fills it and no more, and
// the unpacking still ends: the disk is full, the stream is not damaged.
TEST_F(PackedFileOnASmallDriveC, UnpackToFileFillsTheDriveAndEnds) {
  StreamBuilder stream;
  stream.literal('x');
  constexpr unsigned matches = 128;
  constexpr unsigned longest = 16383;
  for (unsigned i = 0; i < matches; ++i) stream.match(longest, 1);
  writeData("big.qzk", withHeader(stream.end(), 1 + matches * longest));
  unpackToFile("c:\\big.bin", "big.qzk");
  EXPECT_EQ(packedError, 0);
  EXPECT_EQ(driveCFile("big.bin"), Bytes(1 << 20, 'x'));
}

// Whatever is wrong with a stream, the read stops there: the bytes produced
// before it are delivered and counted, the rest of the buffer is zero.
TEST_F(PackedFileTest, DamagedStreamsStopTheRead) {
  struct Case {
    const char* name;
    Bytes stream;
    std::int32_t size;
    std::string good;
  };
  const Case cases[] = {
      {"a distance beyond the output", StreamBuilder().literal('a').match(3, 2).end(), 4, "a"},
      {"a rank beyond the values in the window", StreamBuilder().literals("\1\2").rank(2).end(), 3,
       "\1\2"},
      {"a rank code first", StreamBuilder().rank(0).end(), 1, ""},
      {"an end code before the target", StreamBuilder().literals("ab").end(), 4, "ab"},
      {"a cut bit word", {0x0A, 0x10, 0x61, 0x62, 0x63, 0xFF}, 9, "abc"},
      {"literals past the end of the file", {0x00, 0x00, 'a'}, 16, "a"},
      {"no stream at all", {0x00}, 1, ""},
  };
  for (const Case& c : cases) {
    writeData("d.qzk", withHeader(c.stream, c.size));
    const ReadResult r = readRange("d.qzk", 0, static_cast<std::uint16_t>(c.size));
    EXPECT_EQ(r.error, packedDamaged) << c.name;
    EXPECT_EQ(r.bytesRead, c.good.size()) << c.name;
    Bytes expected = bytesOf(c.good);
    expected.resize(static_cast<std::size_t>(c.size), 0);
    EXPECT_EQ(r.bytes, expected) << c.name;
  }
}

TEST_F(PackedFileTest, ADamagedStreamAfterSlidesKeepsWhatCameBefore) {
  Bytes data(60000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 >> 5);
  writeData("d.qzk", withHeader(qzk::packStream(data), 65535));
  for (const std::int32_t start : {0, 2500, 59999}) {
    const ReadResult r = readRange("d.qzk", start, 65535);
    EXPECT_EQ(r.error, packedDamaged);
    ASSERT_EQ(r.bytesRead, 60000 - start);
    EXPECT_TRUE(std::equal(data.begin() + start, data.end(), r.bytes.begin())) << start;
    const auto asked = r.bytes.begin() + (65535 - start);
    EXPECT_TRUE(std::all_of(r.bytes.begin() + r.bytesRead, asked, [](std::uint8_t b) {
      return b == 0;
    })) << start;
    EXPECT_TRUE(std::all_of(asked, r.bytes.end(), [](std::uint8_t b) { return b == 0xEE; }))
        << start;
  }
}

TEST_F(PackedFileTest, AMatchOfLengthZeroCopiesNothing) {
  writeData("z.qzk", withHeader(StreamBuilder().literals("ab").match(0, 1).literal('c').end(), 3));
  const ReadResult r = readRange("z.qzk", 0, 3);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.bytes, bytesOf("abc"));
}

// Tracker-module-like content: noise, repeats near and far, long runs; more
// than the decoder's window holds, so that it moves several times.
Bytes mixedContent(std::size_t n) {
  Bytes out;
  std::uint32_t x = 7;
  const auto next = [&x](std::uint32_t limit) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % limit;
  };
  while (out.size() < n) {
    switch (next(4)) {
      case 0:
        for (std::uint32_t k = 1 + next(200); k > 0; --k)
          out.push_back(static_cast<std::uint8_t>(128 + next(9) * next(9)));
        break;
      case 1:
        out.insert(out.end(), 1 + next(3000), static_cast<std::uint8_t>(next(256)));
        break;
      default: {
        // A copy of earlier bytes from up to 49000 back.
        const std::size_t back =
            1 + next(static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), 49000)) + 1);
        for (std::size_t k = 2 + next(400); k > 0; --k)
          out.push_back(back > out.size() ? 0 : out[out.size() - back]);
      }
    }
  }
  out.resize(n);
  return out;
}

// Reads on one open file go on decoding where the one before ended, or
// start again from the stream's beginning; either way they deliver what the
// plain file holds, shortened at its end.
TEST_F(PackedFileTest, ReadsInAnyOrderDeliverThePlainBytes) {
  const Bytes data = mixedContent(700000);
  writeData("m.qzk", qzk::packFile(data));
  const auto size = static_cast<std::int32_t>(data.size());
  constexpr std::int32_t here = -1;  // no seek: the read follows the one before
  struct Read {
    std::int32_t seek;
    std::uint16_t count;
  };
  const Read reads[] = {
      {here, 768},   {here, 768},   {here, 1},        {here, 2},       {here, 3},
      {here, 0},     {here, 1},     {1540, 5},        {1545, 7},       {here, 60000},
      {here, 65535}, {here, 65535}, {here, 65535},    {100, 300},      {260000, 4000},
      {here, 65535}, {here, 0},     {here, 500},      {250000, 20000}, {0, 0},
      {0, 10},       {here, 10},    {400000, 65535},  {here, 65535},   {here, 65535},
      {here, 65535}, {here, 65535}, {size - 10, 100}, {here, 5},       {10, 65535},
  };
  PackedFile file;
  packedAssign(file, "m.qzk");
  packedReset(file);
  ASSERT_EQ(packedError, 0);
  for (const Read& read : reads) {
    if (read.seek != here) packedSeek(file, read.seek);
    const std::int32_t at = file.position;
    const std::int32_t expected = std::min<std::int32_t>(read.count, size - at);
    Bytes buffer(read.count + 1u, 0xEE);
    std::uint16_t n = 0;
    packedRead(file, buffer.data(), read.count, n);
    const std::string what = "read of " + std::to_string(read.count) + " at " + std::to_string(at);
    EXPECT_EQ(packedError, expected < read.count ? packedPastEnd : 0) << what;
    ASSERT_EQ(n, expected) << what;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, data.begin() + at)) << what;
    EXPECT_EQ(buffer[read.count], 0xEE) << what;
    EXPECT_EQ(file.position, at + n) << what;
  }
  packedClose(file);
}

// Damage met by a later read stops that read, whether the reads before it
// went on from each other or not; the read after it finds the same damage.
TEST_F(PackedFileTest, DamageFoundInALaterRead) {
  const Bytes data = mixedContent(100000);
  struct Case {
    const char* name;
    Bytes file;
    std::int32_t good;  // bytes the stream delivers before the damage
  };
  Bytes cut = qzk::packFile(data);
  const Bytes whole = cut;
  cut.resize(cut.size() * 3 / 5);
  const Case cases[] = {
      {"an end code before the size", withHeader(qzk::packStream(data), 150000), 100000},
      {"a file cut short", cut, -1},
  };
  for (const Case& c : cases) {
    writeData("d.qzk", c.file);
    PackedFile file;
    packedAssign(file, "d.qzk");
    packedReset(file);
    std::int32_t delivered = 0;
    std::uint16_t n = 768;
    while (n == 768) {
      Bytes buffer(768, 0xEE);
      packedRead(file, buffer.data(), 768, n);
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, data.begin() + delivered))
          << c.name;
      delivered += n;
      if (n == 768) {
        ASSERT_EQ(packedError, 0) << c.name;
      } else {
        EXPECT_EQ(packedError, packedDamaged) << c.name;
        EXPECT_TRUE(std::all_of(buffer.begin() + n, buffer.end(), [](std::uint8_t b) {
          return b == 0;
        })) << c.name;
      }
    }
    if (c.good >= 0) {
      EXPECT_EQ(delivered, c.good) << c.name;
    }
    EXPECT_GT(delivered, 30000) << c.name;
    // The same range read alone from the start, and the read after the damage.
    const ReadResult alone = readRange("d.qzk", delivered - n, 768);
    EXPECT_EQ(alone.bytesRead, n) << c.name;
    EXPECT_EQ(alone.error, packedDamaged) << c.name;
    std::uint8_t buffer[16] = {};
    packedRead(file, buffer, 16, n);
    EXPECT_EQ(n, 0) << c.name;
    EXPECT_EQ(packedError, packedDamaged) << c.name;
    packedClose(file);
  }
}

}  // namespace
}  // namespace packedtest
