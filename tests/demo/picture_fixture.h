// Packed pictures drawn by a function, for the scene tests of steps 10 to 21:
// the tests make their own, so that every pixel is known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace scenetest {

using PixelAt = std::function<std::uint8_t(int x, int y)>;

// Writes folder/name: a packed 256-colour PCX picture of width x height whose
// palette entry i has the 8-bit components 4i, 2i and i (mod 256).
void writePicture(const std::filesystem::path& folder, std::string_view name, int width, int height,
                  const PixelAt& pixel);

// A fresh, empty folder of this process's own.
std::filesystem::path makeFolder(std::string_view name);

}  // namespace scenetest
