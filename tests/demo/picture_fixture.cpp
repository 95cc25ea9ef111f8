/*
 * Makes picture files for scene tests and the folders to hold them. A test asks for a folder, then
 * fills it by giving a function that is called for each pixel; the pixels and a fixed palette are
 * packed into a PCX file. The folders are held in a static list, so they outlast the fixture that
 * asked for them.
 */
#include "tests/demo/picture_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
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
    // Entry 5 becomes 20, 10, 5; above 63 the first component wraps, so entry 100 stores 144.
    for (const int component : {4 * i, 2 * i, i})
      palette.push_back(static_cast<std::uint8_t>(component));
  }
  pcxtest::writePacked(folder / std::string(name),
                       pcxtest::pcxFile(pcxtest::pcxBody(pixels, width, height, palette)));
}

std::filesystem::path makeFolder(std::string_view name) {
  // Private to this process, so that test programs running side by side never
  // share one; removed when the program ends.
  static std::vector<std::unique_ptr<platform::TemporaryFolder>> folders;
  // Each call adds a new temporary folder, so asking twice for the same name gives two separate
  // paths.
  folders.push_back(std::make_unique<platform::TemporaryFolder>());
  const std::filesystem::path folder = folders.back()->path() / std::string(name);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace scenetest
