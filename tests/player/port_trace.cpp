/*
 * Turns the text of a port log into accesses, and those into register writes.
 */
#include "tests/player/port_trace.h"

#include <cstdio>

namespace test {

std::vector<PortAccess> parsePortLog(const std::vector<std::string>& lines) {
  std::vector<PortAccess> out;
  for (const std::string& line : lines) {
    char kind = 0;
    int bits = 0;
    unsigned port = 0, value = 0;
    // A line that does not yield all four fields is skipped.
    if (std::sscanf(line.c_str(), "%c%d 0x%x 0x%x", &kind, &bits, &port, &value) == 4) {
      out.push_back(
          {kind, bits, static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(value)});
    }
  }
  return out;
}

std::vector<RegisterWrite> registerWrites(const std::vector<PortAccess>& log, std::uint16_t base) {
  std::vector<RegisterWrite> out;
  std::uint8_t selected = 0;
  for (const PortAccess& a : log) {
    if (a.kind != 'W') continue;
    // Selecting register 9 at 0x323 and then writing the word 0x4E20 to 0x324 gives {9, 0x4E20,
    // 16} for base 0x220.
    if (a.port == base + 0x103) selected = static_cast<std::uint8_t>(a.value);
    if (a.port == base + 0x104 && a.bits == 16) out.push_back({selected, a.value, 16});
    if (a.port == base + 0x105) out.push_back({selected, a.value, 8});
  }
  return out;
}

}  // namespace test
