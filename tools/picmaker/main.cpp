// picmaker: makes the show's six pictures as PCX files (and PNG previews), and
// the show's icon from its logo.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "host/command_line.h"
#include "tools/picmaker/icon.h"
#include "tools/picmaker/pcx.h"
#include "tools/picmaker/pictures.h"
#include "tools/picmaker/png_preview.h"

namespace {

// Hands the code back so that a caller can report and leave main in one statement.
int fail(const std::string& message, int code) {
  std::cerr << "picmaker: " << message << "\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Makes the show's pictures as 256-colour PCX files.", "picmaker"};
  std::string outDir, previewDir, iconDir, fontDir = "/usr/share/fonts/truetype/dejavu";
  app.add_option("--out", outDir, "folder for the PCX files")->required()->type_name("DIR");
  app.add_option("--preview", previewDir, "also write each picture as a PNG (twice the size) here")
      ->type_name("DIR");
  std::vector<int> iconSizes;
  // Kept so that --icons can require it below. The reverse is not required: sizes given without
  // --icons write no icon.
  CLI::Option* sizes =
      app.add_option("--icon-size", iconSizes, "a size for --icons, in pixels a side (repeatable)")
          ->type_name("PIXELS")
          ->check(CLI::Range(1, 4096).description(""));
  app.add_option("--icons", iconDir,
                 "also write the show's icon, from the logo, as icon-N.png (N pixels a side) here")
      ->type_name("DIR")
      ->needs(sizes);
  app.add_option("--fonts", fontDir, "folder with the DejaVu TrueType fonts")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""));
  // A returned value is the exit code to stop with; without one the options are ready for use.
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;

  std::vector<picmaker::Picture> pictures;
  // All the pictures are drawn before any folder is made, so a font that cannot be read leaves
  // nothing on disk.
  try {
    pictures = picmaker::makePictures(fontDir);
  } catch (const std::runtime_error& error) {
    return fail(error.what(), 1);
  }
  // With an error code, create_directories reports trouble without throwing. If the output folder
  // could not be made, opening the first file in it fails and is reported there.
  std::error_code made;
  std::filesystem::create_directories(outDir, made);
  if (!previewDir.empty()) std::filesystem::create_directories(previewDir, made);
  if (!iconDir.empty()) std::filesystem::create_directories(iconDir, made);
  // The first failure ends the run; files written before it stay.
  for (const picmaker::Picture& picture : pictures) {
    std::vector<std::uint8_t> file;
    try {
      file = picmaker::encodePcx(picture.image);
    } catch (const std::runtime_error& error) {
      // The picture's name is put in front because the encoder is given only the image.
      return fail(picture.name + ": " + error.what(), 1);
    }
    const std::string path = outDir + "/" + picture.name;
    // Binary mode keeps bytes equal to a newline from being translated on platforms that do so.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // Closed before the test so that one check covers opening, writing and the final flush.
    out.close();
    if (!out) return fail("cannot write " + path, 1);
    if (!previewDir.empty()) {
      try {
        picmaker::writePng(picture.image, previewDir + "/" + picture.name + ".png", 2);
      } catch (const std::runtime_error& error) {
        return fail(error.what(), 1);
      }
    }
    // Only the logo picture yields icons. The name must match the one makePictures gives it;
    // otherwise no icon is written and no error appears.
    if (!iconDir.empty() && picture.name == "kem-m1.pcx") {
      for (const int size : iconSizes) {
        try {
          picmaker::writeRgbaPng(picmaker::logoIcon(picture.image, size), size, size,
                                 iconDir + "/icon-" + std::to_string(size) + ".png");
        } catch (const std::runtime_error& error) {
          return fail(error.what(), 1);
        }
      }
    }
  }
  return 0;
}
