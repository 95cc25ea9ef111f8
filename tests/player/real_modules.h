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
};
FileSample fileSample(const std::vector<std::uint8_t>& module, int instrument);

}  // namespace test
