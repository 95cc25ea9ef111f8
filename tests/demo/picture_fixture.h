// Small packed PCX pictures for the scene tests: the show's pictures are made
// at build time, the tests draw their own so that every pixel is known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace scenetest {

using PixelAt = std::function<std::uint8_t(int x, int y)>;

// Writes folder/name: a packed file holding a 256-colour PCX picture of
// width x height pixels, run-length coded, with palette entry i = (4i, 2i, i)
// in 8-bit components (so the DAC gets i, i / 2, i / 4, all mod 64).
void writePicture(const std::filesystem::path& folder, std::string_view name, int width, int height,
                  const PixelAt& pixel);

// A fresh folder under the test's temporary folder.
std::filesystem::path makeFolder(std::string_view name);

}  // namespace scenetest
