#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "state/show_state.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "screen/pcx.h"
#include "screen/primitives.h"
#include "tests/screen/pcx_files.h"

namespace {

// A machine with two 64 KiB buffers: a scratch buffer and a destination. Its
// data folder is the test's own, so no other program's files show up in it.
class Pcx : public ::testing::Test {
 protected:
  Pcx()
      : machine_(config(data_.path())),
        binding_(machine_),
        scratch_(65536),
        destination_(65536, 0xEE) {}

  static platform::Machine::Config config(const std::filesystem::path& data) {
    platform::Machine::Config config;
    config.dos.dataDir = data;
    return config;
  }

  // Image data followed by a marker and a palette of entry i = (4i, 2i, i).
  void setScratch(std::vector<std::uint8_t> image) {
    image.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      image.push_back(static_cast<std::uint8_t>(4 * i));
      image.push_back(static_cast<std::uint8_t>(2 * i));
      image.push_back(static_cast<std::uint8_t>(i));
    }
    std::copy(image.begin(), image.end(), scratch_.begin());
  }

  platform::TemporaryFolder data_;
  platform::Machine machine_;
  pc::MachineBinding binding_;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> destination_;
};

TEST_F(Pcx, RunsAreWrittenWholeAndRowsRunOn) {
  std::vector<std::uint8_t> image;
  for (int r = 0; r < 3; ++r) image.insert(image.end(), {0xC5, 0x07});
  setScratch(image);
  decodePicture(scratch_.data(), destination_.data(), 5, 3);
  EXPECT_TRUE(std::all_of(destination_.begin(), destination_.begin() + 15,
                          [](std::uint8_t b) { return b == 7; }));
  EXPECT_EQ(destination_[15], 0xEE);

  // Width 4: each row still writes the whole run of five, so row r starts at 5r.
  std::fill(destination_.begin(), destination_.end(), 0xEE);
  decodePicture(scratch_.data(), destination_.data(), 4, 3);
  EXPECT_TRUE(std::all_of(destination_.begin(), destination_.begin() + 15,
                          [](std::uint8_t b) { return b == 7; }));
  EXPECT_EQ(destination_[15], 0xEE);
}

TEST_F(Pcx, ARunOfCountZeroWritesNothingAndLiteralsAreOnePixel) {
  setScratch({0xC0, 0x55, 0x10, 0xC2, 0xBF, 0xBF});
  decodePicture(scratch_.data(), destination_.data(), 4, 1);
  const std::vector<std::uint8_t> expected{0x10, 0xBF, 0xBF, 0xBF, 0xEE};
  EXPECT_EQ(std::vector<std::uint8_t>(destination_.begin(), destination_.begin() + 5), expected);
}

TEST_F(Pcx, PaletteLosesItsTwoLowBitsAndReachesTheDac) {
  std::vector<std::uint8_t> image{0x01, 0x0C};  // one pixel, then the marker
  image.insert(image.end(), {255, 128, 3});
  std::copy(image.begin(), image.end(), scratch_.begin());
  decodePicture(scratch_.data(), destination_.data(), 1, 1);
  EXPECT_EQ(workPalette[0], 63);
  EXPECT_EQ(workPalette[1], 32);
  EXPECT_EQ(workPalette[2], 0);
  const auto& dac = machine_.vga().dac();
  EXPECT_EQ(dac[0], 63);
  EXPECT_EQ(dac[1], 32);
  EXPECT_EQ(dac[2], 0);
}

TEST_F(Pcx, IndicesWrapInsideTheBuffers) {
  // 1100 runs of 63 of value 9 write 69300 bytes: the write index wraps to
  // the start of the destination and goes on there.
  std::vector<std::uint8_t> image;
  for (int i = 0; i < 1100; ++i) image.insert(image.end(), {0xFF, 0x09});
  setScratch(image);
  decodePicture(scratch_.data(), destination_.data(), 63 * 1100 / 100, 100);
  EXPECT_TRUE(
      std::all_of(destination_.begin(), destination_.end(), [](std::uint8_t b) { return b == 9; }));

  // Scratch holding only empty runs would be decoded for ever: the image ends.
  std::fill(scratch_.begin(), scratch_.end(), 0xC0);
  std::fill(destination_.begin(), destination_.end(), 0xEE);
  decodePicture(scratch_.data(), destination_.data(), 320, 200);
  EXPECT_TRUE(std::all_of(destination_.begin(), destination_.end(),
                          [](std::uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(workPalette[0], 0xC0 / 4);
}

TEST_F(Pcx, LoadsAPackedPictureWhole) {
  // 640 x 100 like the strip picture: exactly the first 64000 bytes.
  std::vector<std::uint8_t> pixels(640 * 100);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i / 7 % 251);
  std::vector<std::uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i);
  pcxtest::writePacked(data_.path() / "wide.pcx",
                       pcxtest::pcxFile(pcxtest::pcxBody(pixels, 640, 100, palette)));
  loadPicture("WIDE.PCX", destination_.data(), 640, 100, scratch_.data());
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), destination_.begin()));
  EXPECT_EQ(destination_[64000], 0xEE);
  EXPECT_EQ(workPalette[767], 255 / 4);
  EXPECT_EQ(machine_.vga().dac()[4], 1);
}

TEST_F(Pcx, AMissingPictureDecodesWhatTheScratchBufferHeld) {
  setScratch({0xC3, 0x21});
  loadPicture("absent.pcx", destination_.data(), 3, 1, scratch_.data());
  EXPECT_EQ(destination_[0], 0x21);
  EXPECT_EQ(destination_[2], 0x21);
  EXPECT_EQ(destination_[3], 0xEE);
  EXPECT_EQ(workPalette[3], 1);  // entry 1 = (4, 2, 1) / 4
}

}  // namespace
