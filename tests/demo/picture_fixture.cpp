#include "tests/demo/picture_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screen/pcx_files.h"

namespace scenetest {

void writePicture(const std::filesystem::path& folder, std::string_view name, int width, int height,
                  const PixelAt& pixel) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y));
  }
  std::vector<std::uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    for (const int component : {4 * i, 2 * i, i})
      palette.push_back(static_cast<std::uint8_t>(component));
  }
  pcxtest::writePacked(folder / std::string(name),
                       pcxtest::pcxFile(pcxtest::pcxBody(pixels, width, height, palette)));
}

std::filesystem::path makeFolder(std::string_view name) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / std::string(name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace scenetest
