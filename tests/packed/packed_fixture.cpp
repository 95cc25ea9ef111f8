/*
 * Builds packed streams code by code, stores them as files for an emulated PC and reads them back
 * through the packed file calls. A StreamBuilder gathers its codes in one buffer; end() must come
 * last, and withHeader then puts the signature and size in front. The fixture writes the file to
 * its data folder, where readRange and readAll open it by name and report through the shared
 * packedError.
 */
#include "tests/packed/packed_fixture.h"

#include <fstream>
#include <iterator>

#include "packed/packed_file.h"
#include "tools/qzk/code_set.h"

namespace packedtest {

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes withHeader(std::span<const std::uint8_t> stream, std::int32_t size) {
  Bytes file = bytesOf("QZK\x0a");
  // The size goes in low byte first, so 9 becomes 09 00 00 00. The unsigned cast keeps the bit
  // pattern of a negative size.
  for (int shift = 0; shift < 32; shift += 8) {
    file.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(size) >> shift));
  }
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

StreamBuilder& StreamBuilder::literal(std::uint8_t byte) {
  writer_.bits(0, 1);
  writer_.literal(byte);
  return *this;
}

StreamBuilder& StreamBuilder::literals(std::string_view text) {
  for (const char c : text) literal(static_cast<std::uint8_t>(c));
  return *this;
}

StreamBuilder& StreamBuilder::match(unsigned length, unsigned distance) {
  const auto put = [this](const qzk::Code& code, unsigned n) {
    writer_.bits(code.prefix, code.prefixBits);
    // Each code covers values from its offset upwards, so the prefix picks the range and only the
    // difference follows.
    writer_.bits(n - code.offset, code.valueBits);
  };
  if (length == 2) {
    writer_.bits(qzk::match2Type, qzk::codeTypeBits);
    put(qzk::codeFor(qzk::distanceCodesB, distance), distance);
  } else if (length == 3) {
    writer_.bits(qzk::match3Type, qzk::codeTypeBits);
    put(qzk::codeFor(qzk::distanceCodesA, distance), distance);
  } else {
    writer_.bits(qzk::longMatchType, qzk::codeTypeBits);
    put(qzk::codeFor(qzk::distanceCodesA, distance), distance);
    put(length < 4 ? qzk::lengthCodes[6] : qzk::codeFor(qzk::lengthCodes, length), length);
  }
  return *this;
}

StreamBuilder& StreamBuilder::rank(unsigned r) {
  writer_.bits(qzk::rankType, qzk::codeTypeBits);
  writer_.bits(r, 4);
  return *this;
}

// The escape: 1 11, selector 11 and the nine-bit value 511, all ones.
constexpr unsigned escapeCode = 0x3FFF;
constexpr unsigned escapeBits = 14;

StreamBuilder& StreamBuilder::nothing() {
  writer_.bits(escapeCode, escapeBits);
  writer_.bits(1, 1);
  return *this;
}

Bytes StreamBuilder::end() {
  writer_.bits(escapeCode, escapeBits);
  // The bit after the escape tells the two uses apart: 0 ends the stream, 1 in nothing() lets it
  // go on.
  writer_.bits(0, 1);
  writer_.finish();
  return bytes_;
}

PackedFixture::PackedFixture(std::uint64_t driveCBytes) {
  platform::Machine::Config config;
  config.dos.dataDir = data_.path();
  config.dos.driveCBytes = driveCBytes;
  machine_ = std::make_unique<platform::Machine>(config);
  binding_ = std::make_unique<pc::MachineBinding>(*machine_);
  packedError = 0;
}

void PackedFixture::writeData(const std::string& name, std::span<const std::uint8_t> bytes) {
  std::ofstream out(data_.path() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

ReadResult PackedFixture::readRange(const std::string& name, std::int32_t start,
                                    std::uint16_t count, std::uint8_t fill) {
  PackedFile file;
  packedAssign(file, name);
  packedReset(file);
  EXPECT_EQ(packedError, 0) << name;
  packedSeek(file, start);
  // Starting bytesRead at 0xFFFF shows whether a read that delivers nothing still stores a count
  // of 0.
  ReadResult result{Bytes(count, fill), 0xFFFF, 0};
  packedRead(file, result.bytes.data(), count, result.bytesRead);
  result.error = packedError;
  packedClose(file);
  return result;
}

Bytes PackedFixture::readAll(const std::string& name) {
  PackedFile file;
  packedAssign(file, name);
  packedReset(file);
  EXPECT_EQ(packedError, 0) << name;
  const std::int32_t size = packedSize(file);
  Bytes all;
  Bytes piece(60000);
  while (static_cast<std::int32_t>(all.size()) < size) {
    std::uint16_t n = 0;
    packedRead(file, piece.data(), 60000, n);
    // A read that brings nothing ends the loop, which would otherwise never finish on a stream
    // that stays short of size.
    if (n == 0) break;
    all.insert(all.end(), piece.begin(), piece.begin() + n);
  }
  packedClose(file);
  return all;
}

// A file that cannot be opened gives an empty result, just like an empty file.
Bytes PackedFixture::driveCFile(const std::string& name) const {
  std::ifstream in(machine_->dos().folders().driveC / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace packedtest
