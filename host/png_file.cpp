#include "host/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct ErrorText {
  char text[200] = "libpng failed";
};

void pngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back here; nothing in this function owns a
// resource, so the jump skips no destructor.
bool writeImage(png_structp png, png_infop info, std::FILE* file, png_bytepp rows, int width,
                int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Frames with flat colour areas compress well anyway; speed matters for --frames.
  png_set_compression_level(png, 3);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

void writePng(const std::filesystem::path& path, const std::uint8_t* rgb, int width, int height) {
  // Written beside under a name of its own and renamed when whole: a failure
  // (a full disk) leaves no cut-short file under the name.
  std::filesystem::path partial = path.parent_path() / ".part-";
  partial += path.filename();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
  if (!file)
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  ErrorText error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  const auto stride = 3u * static_cast<std::size_t>(width);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // libpng's row type is not const, though writing only reads the rows.
    rows[y] = const_cast<png_bytep>(rgb + y * stride);
  }
  errno = 0;  // what a failed write leaves there says why (libpng says only "Write Error")
  const bool written = info && writeImage(png, info, file.get(), rows.data(), width, height);
  png_destroy_write_struct(&png, &info);
  std::string failure;
  if (!written) {
    failure = error.text;
    if (errno != 0) failure += std::string(": ") + std::strerror(errno);
  } else if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    failure = std::strerror(errno);
  }
  if (std::fclose(file.release()) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty() && std::rename(partial.c_str(), path.c_str()) != 0) {
    failure = std::strerror(errno);
  }
  if (!failure.empty()) {
    std::remove(partial.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + failure);
  }
}

}  // namespace host
