#include "tests/demo/picture_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tools/qzk/packer.h"

namespace scenetest {

namespace {

constexpr int pcxHeaderBytes = 128;
constexpr std::uint8_t runFlag = 0xC0;
constexpr int longestRun = 63;

void addRun(std::vector<std::uint8_t>& out, std::uint8_t value, int count) {
  if (count == 1 && value < runFlag) {
    out.push_back(value);
  } else {
    out.push_back(static_cast<std::uint8_t>(runFlag | count));
    out.push_back(value);
  }
}

}  // namespace

void writePicture(const std::filesystem::path& folder, std::string_view name, int width, int height,
                  const PixelAt& pixel) {
  std::vector<std::uint8_t> pcx(pcxHeaderBytes, 0);
  pcx[0] = 0x0A;
  pcx[3] = 8;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < width) {
      const std::uint8_t value = pixel(x, y);
      int count = 1;
      while (x + count < width && count < longestRun && pixel(x + count, y) == value) ++count;
      addRun(pcx, value, count);
      x += count;
    }
  }
  pcx.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    pcx.push_back(static_cast<std::uint8_t>(4 * i));
    pcx.push_back(static_cast<std::uint8_t>(2 * i));
    pcx.push_back(static_cast<std::uint8_t>(i));
  }
  const std::vector<std::uint8_t> packed = qzk::packFile(pcx);
  std::ofstream out(folder / std::string(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(packed.data()),
            static_cast<std::streamsize>(packed.size()));
}

std::filesystem::path makeFolder(std::string_view name) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / std::string(name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace scenetest
