/*
 * Reads standard input to its end into memory and, for the copy, writes those bytes to a file in a
 * temporary folder.
 */
#include "host/standard_input.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace host {

std::vector<std::uint8_t> readStandardInput() {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> piece(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("standard input: cannot read it");
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
  }
}

// The path is built from folder_, which must therefore stay declared before path_.
StandardInputCopy::StandardInputCopy() : path_(folder_.path() / "STDIN") {
  const std::vector<std::uint8_t> bytes = readStandardInput();
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late write error shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("standard input: cannot keep a copy of it");
}

}  // namespace host
