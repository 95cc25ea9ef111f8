// Small PCX files for the tests: run-length coded the way a PCX writer codes
// them, with the palette marker and a 256-colour palette, optionally packed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/qzk/packer.h"

namespace pcxtest {

// The image data of `pixels` (width x height, row-major), runs never crossing
// a row, then 0x0C and `palette` (768 bytes of 8-bit components).
inline std::vector<std::uint8_t> pcxBody(const std::vector<std::uint8_t>& pixels, int width,
                                         int height, const std::vector<std::uint8_t>& palette) {
  std::vector<std::uint8_t> body;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * width;
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && n < 63 && row[x + n] == row[x]) ++n;
      if (n == 1 && row[x] < 192) {
        body.push_back(row[x]);
      } else {
        body.push_back(static_cast<std::uint8_t>(192 + n));
        body.push_back(row[x]);
      }
      x += n;
    }
  }
  body.push_back(0x0C);
  body.insert(body.end(), palette.begin(), palette.end());
  return body;
}

// The whole file: a 128-byte header (only its first bytes filled) and the body.
inline std::vector<std::uint8_t> pcxFile(const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> file(128, 0);
  file[0] = 0x0A;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

inline void writePacked(const std::filesystem::path& path, const std::vector<std::uint8_t>& plain) {
  const std::vector<std::uint8_t> packed = qzk::packFile(plain);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(packed.data()),
            static_cast<std::streamsize>(packed.size()));
}

}  // namespace pcxtest
