// Reads a port log back as accesses, and follows the GF1's register select
// so a test can speak of register writes instead of port writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct PortAccess {
  char kind;  // 'R' or 'W'
  int bits;
  std::uint16_t port;
  std::uint16_t value;
  bool operator==(const PortAccess&) const = default;
};

std::vector<PortAccess> parsePortLog(const std::vector<std::string>& lines);

struct RegisterWrite {
  std::uint8_t reg;
  std::uint16_t value;
  int bits;
};

// Writes to the GF1 registers at base port `base`, in order.
std::vector<RegisterWrite> registerWrites(const std::vector<PortAccess>& log, std::uint16_t base);

}  // namespace test
