// An emulated PC whose current directory is a private folder, for the tests
// of the packed files; and a small writer of streams code by code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pc_binding.h"
#include "tools/qzk/stream_writer.h"

namespace packedtest {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
// The header for a stream that claims to decode to size bytes.
Bytes withHeader(std::span<const std::uint8_t> stream, std::int32_t size);

// Codes one at a time, in the order the decoder reads them.
class StreamBuilder {
 public:
  StreamBuilder() : writer_(bytes_) {}
  StreamBuilder& literal(std::uint8_t byte);
  StreamBuilder& literals(std::string_view text);
  StreamBuilder& match(unsigned length, unsigned distance);
  StreamBuilder& rank(unsigned rank);
  StreamBuilder& nothing();  // the escape's no-operation code
  Bytes end();               // the end code; the finished stream

 private:
  Bytes bytes_;
  qzk::StreamWriter writer_;
};

struct ReadResult {
  Bytes bytes;  // the whole buffer of the read, count bytes
  std::uint16_t bytesRead;
  std::uint8_t error;
};

class PackedFixture : public ::testing::Test {
 protected:
  explicit PackedFixture(std::uint64_t driveCBytes = platform::Dos::defaultDriveCBytes);

  void writeData(const std::string& name, std::span<const std::uint8_t> bytes);
  // Open, seek, one read, close; the buffer is filled with fill first.
  ReadResult readRange(const std::string& name, std::int32_t start, std::uint16_t count,
                       std::uint8_t fill = 0xEE);
  // The whole unpacked content, in reads of at most 60000 bytes.
  Bytes readAll(const std::string& name);
  Bytes driveCFile(const std::string& name) const;

  platform::TemporaryFolder data_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};

}  // namespace packedtest
