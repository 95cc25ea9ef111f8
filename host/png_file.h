// PNG files of the screen (screenshots, --frames), through libpng.
#pragma once

#include <cstdint>
#include <filesystem>

namespace host {

// Writes an 8-bit RGB image, rows top to bottom. Throws std::runtime_error
// when the file cannot be written.
void writePng(const std::filesystem::path& path, const std::uint8_t* rgb, int width, int height);

}  // namespace host
