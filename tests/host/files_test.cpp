// The files the host writes, read back with independent readers.
#include <gtest/gtest.h>

#include <png.h>
#include "tests/host/test_program.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "host/file_writer.h"
#include "host/png_file.h"
#include "host/wav_file.h"

namespace host {
namespace {

// A file that cannot be opened gives an empty vector, which the callers' size or content checks
// then catch.
std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Needs four bytes from `at` on. The cast keeps a top byte of 0x80 or more from being shifted into
// the sign bit of an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(WavFile, HeaderDescribesTheSamplesWritten) {
  const auto path = privateTempDir() / "host_test.wav";
  {
    WavFile wav(path, 44100);
    const std::int16_t first[] = {1, -1, 32767, -32768};
    // The count is in frames of two samples, so four values make 2 frames. With the single frame
    // below that is 3 frames, or 12 bytes of sound after the 44-byte header.
    wav.write(first, 2);
    const std::int16_t second[] = {0x1234, 0x5678};
    wav.write(second, 1);
    EXPECT_EQ(wav.frames(), 3u);
    wav.finish();
  }
  const auto b = slurp(path);
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 56 - 8 = 48.
  EXPECT_EQ(le32(b, 4), 36u + 12u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 24), 44100u);
  // Bytes per second: two channels of two bytes make 4 bytes a frame.
  EXPECT_EQ(le32(b, 28), 44100u * 4);
  EXPECT_EQ(b[22], 2);   // channels
  EXPECT_EQ(b[34], 16);  // bits
  EXPECT_EQ(le32(b, 40), 12u);
  EXPECT_EQ(b[44], 1);
  EXPECT_EQ(b[46], 0xFF);  // -1
  EXPECT_EQ(b[47], 0xFF);
  EXPECT_EQ(b[50], 0x00);  // -32768, low byte first
  EXPECT_EQ(b[51], 0x80);
  EXPECT_EQ(b[52], 0x34);
}

TEST(FileWriter, PiecesOfAnySizeReachTheFileInOrderAndTheStartCanBeRewritten) {
  const auto path = privateTempDir() / "host_writer.bin";
  std::vector<std::uint8_t> expected;
  {
    FileWriter writer(path);
    // Pieces from 1 byte to a few kilobytes, across many of the writer's blocks.
    std::vector<std::uint8_t> piece;
    // The sizes run 1, 8, 57, 400, 2801, 1587 and so on, always from 1 to 6007, so no piece is
    // empty. Each byte depends on the total written before its piece, which makes lost or
    // reordered pieces show up in the comparison.
    for (std::size_t n = 1; expected.size() < 3'000'000; n = n * 7 % 6007 + 1) {
      piece.resize(n);
      for (std::size_t i = 0; i < n; ++i)
        piece[i] = static_cast<std::uint8_t>(expected.size() + i * 31);
      writer.write(piece.data(), n);
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    // All the pieces are drained before the start is overwritten. The rewrite replaces four bytes
    // in place and leaves the length as it was.
    writer.drain();
    const std::uint8_t head[] = {'H', 'E', 'A', 'D'};
    writer.writeAt(0, head, sizeof head);
    std::copy(std::begin(head), std::end(head), expected.begin());
    writer.close();
  }
  EXPECT_EQ(slurp(path), expected);
}

TEST(FileWriter, AFullDiskIsReportedNotLost) {
  FileWriter writer("/dev/full");
  const std::vector<char> block(1 << 20, 'x');
  // Every write to /dev/full fails for lack of space. A buffered writer may notice only later, so
  // the error may come from any of the 16 writes or from close.
  EXPECT_THROW(
      {
        for (int i = 0; i < 16; ++i) writer.write(block.data(), block.size());
        writer.close();
      },
      std::runtime_error);
}

// Files may grow to `bytes` at most while it lives: a write past that fails
// (EFBIG) as one on a full disk does (ENOSPC).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // The signal's default action would end the test program; when it is ignored, the write itself
    // fails and the code under test sees the error.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    const rlimit limit{bytes, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, SIG_DFL);
  }
  // A copy would restore the limit and the signal a second time, perhaps while another limit is in
  // force.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
};

TEST(WavFile, CutShortByAFullDiskItsHeaderSaysWhatReachedTheFile) {
  const auto path = privateTempDir() / "host_test_cut.wav";
  const std::vector<std::int16_t> sound(2 * 100000, 0x0101);
  {
    // Declared before the WavFile, so the limit still holds while that is destroyed. One write is
    // 400000 bytes, so the first already passes it.
    const FileSizeLimit limit(100003);  // not a whole number of frames
    WavFile wav(path, 44100);
    EXPECT_THROW(
        {
          for (int i = 0; i < 4; ++i) wav.write(sound.data(), sound.size() / 2);
          wav.finish();
        },
        std::runtime_error);
  }
  const auto b = slurp(path);
  ASSERT_GE(b.size(), 44u);
  // Only whole frames count: (100003 - 44) / 4 = 24989 frames, or 99956 bytes, make a file of
  // exactly 100000 bytes. The last 3 bytes that would fit are not kept.
  EXPECT_EQ(b.size(), 44u + (100003u - 44u) / 4u * 4u);
  // The header must describe the shortened file: 99956 bytes of sound here and 99992 in the RIFF
  // size below.
  EXPECT_EQ(le32(b, 40), b.size() - 44);
  EXPECT_EQ(le32(b, 4), b.size() - 8);
}

TEST(WavFile, AFolderThatIsNotThereIsAClearError) {
  EXPECT_THROW(WavFile("/nonexistent-folder/x.wav", 44100), std::runtime_error);
}

TEST(PngFile, ReadsBackAsTheSamePixels) {
  const auto path = privateTempDir() / "host_test.png";
  constexpr int width = 5;
  constexpr int height = 3;
  std::vector<std::uint8_t> rgb(3 * width * height);
  // 17 is odd, so all 45 bytes differ modulo 256, and a swapped channel, pixel or row cannot go
  // unnoticed.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 17);
  writePng(path, rgb.data(), width, height);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 5u);
  EXPECT_EQ(image.height, 3u);
  // Set before PNG_IMAGE_SIZE, which works out the buffer from the format: 5 x 3 pixels of 3 bytes
  // are 45 bytes. The row stride of 0 passed below means tightly packed rows, as in rgb.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, rgb);

  EXPECT_THROW(writePng("/nonexistent-folder/x.png", rgb.data(), width, height),
               std::runtime_error);
}

// A file that cannot be written whole leaves nothing under its name, nor
// anything beside it.
TEST(PngFile, AFullDiskLeavesNoFileCutShort) {
  const auto folder = privateTempDir() / "png_cut";
  // The folder starts empty and belongs to this test alone, so the final check also catches a
  // temporary file left under another name.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  constexpr int width = 320;
  constexpr int height = 200;
  std::vector<std::uint8_t> rgb(3 * width * height);
  std::mt19937 noise(25);  // compresses to nothing like 4 KiB
  for (std::uint8_t& byte : rgb) byte = static_cast<std::uint8_t>(noise());
  {
    const FileSizeLimit limit(4096);
    EXPECT_THROW(writePng(folder / "frame.png", rgb.data(), width, height), std::runtime_error);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace host
