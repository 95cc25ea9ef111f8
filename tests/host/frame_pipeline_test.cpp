/*
 * Submits made-up frames to a FramePipeline and checks what comes back through its callback or
 * lands in its PNG folder. Frames owns the pixel and palette bytes that a submitted
 * platform::Frame points to, so each test declares it before the pipeline and keeps it alive
 * longer. Results are read only after finish, which brings out the frames still held. Failures to
 * write a file are expected as a std::runtime_error from submit or finish.
 */
#include "host/frame_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tests/host/test_program.h"

namespace host {
namespace {

// Frames whose bytes follow their number, with runs of repeats among them: a
// still picture (20..24), a palette change alone (30, 31), and a picture that
// comes back one frame later (40, 42).
struct Frames {
  static constexpr int count = 150;

  std::vector<std::vector<std::uint8_t>> pixels, dacs;

  Frames() {
    for (int f = 0; f < count; ++f) {
      // Frames with the same look get the same bytes. 7 is odd, so look * 7 differs modulo 256 for
      // all looks below 150, and different looks give different pixels.
      int look = f;
      if (f >= 20 && f <= 24) look = 20;
      if (f == 31) look = 30;
      if (f == 42) look = 40;
      std::vector<std::uint8_t> p(platform::screenBytes), d(platform::dacBytes);
      for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint8_t>(look * 7 + i * 13);
      // Palette levels stay in 0..63, the six bits of a VGA DAC entry.
      for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>((look + i) % 64);
      // Frame 31 has frame 30's pixels; only the last level of the last colour moves, from (30 +
      // 767) % 64 = 29 to 28.
      if (f == 31) d[767] ^= 1;
      pixels.push_back(std::move(p));
      dacs.push_back(std::move(d));
    }
  }
  // The returned Frame borrows its bytes from this object and must not outlive it.
  platform::Frame frame(int f) const {
    return platform::Frame{f, 0, pixels[static_cast<std::size_t>(f)].data(),
                           dacs[static_cast<std::size_t>(f)].data()};
  }
};

TEST(FramePipeline, DeliversEveryFrameInOrderWithItsHashAndRgbWhateverTheWorkers) {
  const Frames frames;
  for (const int workers : {1, 2, 5}) {
    std::vector<FrameDone> got;
    std::vector<std::vector<std::uint8_t>> rgbs;
    FrameWork work;
    work.hash = true;
    work.rgb = true;
    FramePipeline pipeline(
        work,
        [&](const FrameDone& done) {
          got.push_back(done);
          // The picture is copied during the callback, and the checks below use this copy instead
          // of done.rgb.
          rgbs.emplace_back(done.rgb, done.rgb + rgbFrameBytes);
        },
        workers);
    // The position travels with its frame: frame 75 carries order 7 and row 11.
    for (int f = 0; f < Frames::count; ++f) pipeline.submit(frames.frame(f), {f / 10, f % 64});
    pipeline.finish();

    // A fatal check, as the loop below indexes got by frame number.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(Frames::count)) << workers;
    std::vector<std::uint8_t> rgb(rgbFrameBytes);
    for (int f = 0; f < Frames::count; ++f) {
      const FrameDone& done = got[static_cast<std::size_t>(f)];
      const auto i = static_cast<std::size_t>(f);
      EXPECT_EQ(done.index, f);
      EXPECT_EQ(done.position.order, f / 10);
      EXPECT_EQ(done.position.row, f % 64);
      EXPECT_EQ(done.hash, frameHash(frames.pixels[i].data(), frames.dacs[i].data()))
          << "frame " << f << ", " << workers << " workers";
      toRgb(frames.pixels[i].data(), frames.dacs[i].data(), rgb.data());
      EXPECT_EQ(rgbs[i], rgb) << "frame " << f << ", " << workers << " workers";
    }
    EXPECT_EQ(got[24].hash, got[20].hash);
    // Frames 30 and 31 differ in one palette level alone, so the hash has to cover the palette as
    // well as the pixels.
    EXPECT_NE(got[31].hash, got[30].hash);
    EXPECT_EQ(got[42].hash, got[40].hash);
  }
}

TEST(FramePipeline, FewerFramesThanAGroupStillComeOutAtFinish) {
  const Frames frames;
  std::vector<std::int64_t> got;
  FrameWork work;
  work.hash = true;
  FramePipeline pipeline(
      work, [&](const FrameDone& done) { got.push_back(done.index); }, 3);
  pipeline.submit(frames.frame(0), {});
  pipeline.submit(frames.frame(1), {});
  // Two frames for three workers: finish has to deliver them although no more are coming.
  pipeline.finish();
  EXPECT_EQ(got, (std::vector<std::int64_t>{0, 1}));
}

TEST(FramePipeline, PngFilesOfEveryNthFrameAndAFailureReachesTheSubmitter) {
  const Frames frames;
  const std::filesystem::path folder = privateTempDir() / "pipeline_png";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  FrameWork work;
  work.pngFolder = folder;
  work.every = 4;
  {
    FramePipeline pipeline(
        work, [](const FrameDone&) {}, 3);
    for (int f = 0; f < 10; ++f) pipeline.submit(frames.frame(f), {});
    pipeline.finish();
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives names in no set order; with six digits, sorting by name sorts by
  // frame.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame-000000.png", "frame-000004.png", "frame-000008.png"}));

  work.pngFolder = folder / "not-there";
  FramePipeline failing(
      work, [](const FrameDone&) {}, 2);
  // The error may come out of a later submit or only out of finish, so both stand inside.
  EXPECT_THROW(
      {
        for (int f = 0; f < Frames::count; ++f) failing.submit(frames.frame(f), {});
        failing.finish();
      },
      std::runtime_error);
}

// After the first PNG file that cannot be written no further one is begun:
// on a full disk each would fail too, or fill what space came free.
TEST(FramePipeline, PngFilesStopAtTheFirstThatFails) {
  const Frames frames;
  const std::filesystem::path folder = privateTempDir() / "pipeline_png_stop";
  std::filesystem::remove_all(folder);
  // A folder in frame 3's place: its file cannot take the name.
  std::filesystem::create_directories(folder / "frame-000003.png");
  // every keeps its default here, by which each frame gets a file: 0, 1 and 2 are expected before
  // the failure at 3.
  FrameWork work;
  work.pngFolder = folder;
  FramePipeline pipeline(
      work, [](const FrameDone&) {}, 1);
  EXPECT_THROW(
      {
        for (int f = 0; f < 40; ++f) pipeline.submit(frames.frame(f), {});
        pipeline.finish();
      },
      std::runtime_error);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The last name is the folder made above, not a picture; frame 4 and later must have left
  // nothing behind.
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000000.png", "frame-000001.png",
                                             "frame-000002.png", "frame-000003.png"}));
}

}  // namespace
}  // namespace host
