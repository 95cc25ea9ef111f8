/*
 * Parses a time of day, accepting it if the whole text is used and each field is in range.
 */
#include "host/show_options.h"

#include <cstdio>

namespace host {

std::optional<platform::TimeOfDay> parseTimeOfDay(const std::string& text) {
  unsigned h = 0, m = 0, s = 0, c = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u%n", &h, &m, &s, &used) != 3) return std::nullopt;
  // After "12:34:56" `used` is 8, the index of the terminating null, so c stays 0.
  if (text[static_cast<std::size_t>(used)] == '.') {
    int more = 0;
    if (std::sscanf(text.c_str() + used, ".%2u%n", &c, &more) != 1) return std::nullopt;
    used += more;
  }
  if (static_cast<std::size_t>(used) != text.size() || h > 23 || m > 59 || s > 59 || c > 99)
    return std::nullopt;
  return platform::TimeOfDay{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m),
                             static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(c)};
}

}  // namespace host
