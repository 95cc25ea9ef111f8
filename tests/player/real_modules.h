// The S3M songs of the module cache (scripts/fetch-modules.sh): real files
// that nobody here wrote. Tests that need them skip when the cache is empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test {

// SHOW_MODULES_DIR, else build/modules-cache of the source tree.
std::vector<std::filesystem::path> cachedModules();

std::vector<std::uint8_t> readHostFile(const std::filesystem::path& path);

// What the file itself says of instrument i's sample, for comparing.
struct FileSample {
  bool sampled;
  std::uint32_t dataOffset, length, loopStart, loopEnd;
  bool loop;
  bool stereo, sixteenBit;
  // The byte the card holds for point j of the left channel, unsigned: of a
  // 16-bit point its high byte.
  std::uint8_t point(const std::vector<std::uint8_t>& module, std::uint32_t j) const {
    return module.at(dataOffset + (sixteenBit ? 2 * j + 1 : j));
  }
};
FileSample fileSample(const std::vector<std::uint8_t>& module, int instrument);

}  // namespace test
