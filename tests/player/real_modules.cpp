/*
 * Finds S3M files in a cache folder and reads sample headers straight from their bytes, without
 * the player's loader, so that tests can compare the two.
 */
#include "tests/player/real_modules.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace test {

namespace {

// Little-endian; at() throws if a damaged file points past its end.
std::uint32_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at) | (b.at(at + 1) << 8));
}

}  // namespace

std::vector<std::filesystem::path> cachedModules() {
  std::filesystem::path dir;
  if (const char* given = std::getenv("SHOW_MODULES_DIR")) {
    dir = given;
  } else if (const char* source = std::getenv("SHOW_SOURCE_DIR")) {
    dir = std::filesystem::path(source) / "build" / "modules-cache";
  }
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // A missing folder gives an empty list, not an error.
  if (dir.empty() || !std::filesystem::is_directory(dir, error)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (entry.is_regular_file() && ext == ".s3m") found.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting keeps runs comparable.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::uint8_t> readHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FileSample fileSample(const std::vector<std::uint8_t>& module, int instrument) {
  const std::uint32_t ordNum = word(module, 0x20);
  // The order list starts at 0x60 and the instrument pointers follow it, two bytes each: with 32
  // orders, instrument 1 has its pointer at 96 + 32 + 2 = 130. Pointers count units of 16 bytes.
  const std::size_t pointer = 0x60 + ordNum + 2 * static_cast<std::size_t>(instrument);
  const std::size_t at = word(module, pointer) * 16;
  FileSample s{};
  s.sampled = module.at(at) == 1;
  s.dataOffset = word(module, at + 0x0E) * 16;
  s.length = word(module, at + 0x10);
  s.loopStart = word(module, at + 0x14);
  s.loopEnd = word(module, at + 0x18);
  s.loop = module.at(at + 0x1F) & 1;
  s.stereo = module.at(at + 0x1F) & 2;
  s.sixteenBit = module.at(at + 0x1F) & 4;
  return s;
}

}  // namespace test
