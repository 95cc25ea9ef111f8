// Code page 437, the PC's own character set, to and from UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Text bytes to UTF-8. Control bytes 00h..1Fh and 7Fh stay what they are, so
// line ends, tabs and bells keep working on a terminal.
std::string cp437ToUtf8(std::string_view text);

// The CP437 byte of one Unicode code point, if the code page has it.
std::optional<unsigned char> unicodeToCp437(char32_t c);

}  // namespace platform
