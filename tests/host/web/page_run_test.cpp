// The show's run on the web page, with the page played by a fake: the test
// run against the native host's --hashes, and the play's pacing, sound and keys.
#include "host/web/page_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/offline_run.h"
#include "tests/host/test_program.h"

namespace host::web {
namespace {

class FakePage : public PageLink {
 public:
  void frame(std::int64_t index, const platform::Frame& frame, ShowPosition) override {
    frames.push_back(index);
    lastFrameSeconds = toSeconds(frame.time);
  }
  void sameFrame(std::int64_t index, const platform::Frame& frame, ShowPosition) override {
    ++sameFrames;
    frames.push_back(index);
    lastFrameSeconds = toSeconds(frame.time);
  }
  void sound(const float*, std::size_t count) override { soundFrames += count; }
  void text(std::string_view, double) override {}
  void progress(std::int64_t) override {}
  double heardSeconds() override { return heard; }
  void waitUntilHeard(double) override { heard += heardStep; }
  std::vector<std::uint8_t> takeKeys() override {
    // Called once a frame, when the show may go on.
    maxAhead = std::max(maxAhead, lastFrameSeconds - heard);
    const auto keys = keysAtFrame.find(static_cast<std::int64_t>(frames.size()) - 1);
    return keys == keysAtFrame.end() ? std::vector<std::uint8_t>{} : keys->second;
  }

  void frameRgb(std::int64_t index, const platform::Frame& frame, const std::uint8_t*,
                ShowPosition position) override {
    ++rgbFrames;
    this->frame(index, frame, position);
  }
  void step(int step, double) override { steps.push_back(step); }
  void reached(double seconds) override { reachedAt.push_back(seconds); }
  bool stopRequested() override { return static_cast<std::int64_t>(frames.size()) >= stopAfter; }
  bool reduceFlashing() override { return gentler; }

  std::vector<std::int64_t> frames;
  int sameFrames = 0;
  int rgbFrames = 0;
  std::vector<int> steps;
  std::vector<double> reachedAt;
  std::int64_t stopAfter = 1 << 30;
  bool gentler = false;
  double lastFrameSeconds = 0;
  std::size_t soundFrames = 0;
  double heard = 0;
  double heardStep = 0.05;
  double maxAhead = 0;
  std::map<std::int64_t, std::vector<std::uint8_t>> keysAtFrame;
};

const PositionQuery position = [] { return ShowPosition{7, 42}; };

PageRunEnd runPage(const PageOptions& options, FakePage& page, int programFrames) {
  testRun = TestProgramRun{};
  testRun.frameLimit = programFrames;
  return runOnPage(options, testProgram, position, page);
}

std::string nativeHashes(const ShowOptions& base, int programFrames) {
  ShowOptions options = base;
  options.hashes = (privateTempDir() / "web_native_hashes.txt").string();
  testRun = TestProgramRun{};
  testRun.frameLimit = programFrames;
  testing::internal::CaptureStderr();
  EXPECT_EQ(runOffline(options, testProgram, position), 0);
  testing::internal::GetCapturedStderr();
  std::ifstream in(*options.hashes);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageRun, ATestRunWritesTheNativeHashLines) {
  for (const std::vector<double>& esc : {std::vector<double>{}, std::vector<double>{0.3}}) {
    PageOptions options;
    options.show.escPresses = esc;
    FakePage page;
    const PageRunEnd end = runPage(options, page, 40);
    EXPECT_EQ(end.end.exitCode, 0);
    EXPECT_FALSE(end.end.stopped);
    EXPECT_EQ(end.hashes, nativeHashes(options.show, 40)) << esc.size();
    EXPECT_TRUE(page.frames.empty());
  }
}

TEST(PageRun, ATestRunStopsAfterItsFramesAndDrawsTheOneAsked) {
  PageOptions options;
  options.frameLimit = 10;
  options.drawFrame = 5;
  FakePage page;
  const PageRunEnd end = runPage(options, page, 40);
  EXPECT_TRUE(end.end.stopped);
  EXPECT_EQ(end.frames, 10);
  EXPECT_EQ(std::count(end.hashes.begin(), end.hashes.end(), '\n'), 10);
  EXPECT_EQ(page.frames, std::vector<std::int64_t>{5});
}

// ?hashes=5&frames=2 runs five frames and keeps five lines; frames past the
// lines asked for (?hashes=2&frames=5) keep two.
TEST(PageRun, ATestRunKeepsTheHashLinesAskedFor) {
  PageOptions options;
  options.frameLimit = 6;
  options.hashLines = 2;
  FakePage page;
  const PageRunEnd end = runPage(options, page, 40);
  EXPECT_EQ(end.frames, 6);
  EXPECT_EQ(end.hashes, nativeHashes(options.show, 40).substr(0, end.hashes.size()));
  EXPECT_EQ(std::count(end.hashes.begin(), end.hashes.end(), '\n'), 2);
}

// &esc= takes what --press-esc-at takes.
TEST(PageRun, EscSecondsAreCheckedAsTheNativeOptionIs) {
  EXPECT_EQ(parseSecondsList("5,12.5,0"), (std::vector<double>{5, 12.5, 0}));
  EXPECT_TRUE(parseSecondsList("").empty());
  for (const char* bad : {"inf", "1e308", "nan", "-1", "1000001", "1,x", "1,,2", "5s", "1,"}) {
    EXPECT_THROW(parseSecondsList(bad), std::invalid_argument) << bad;
  }
  EXPECT_NO_THROW(parseSecondsList("1000000"));
}

TEST(PageRun, PlayRunsAheadOfWhatIsHeardByTheLeadAtMost) {
  PageOptions options;
  options.play = true;
  options.leadSeconds = 0.2;
  FakePage page;
  const PageRunEnd end = runPage(options, page, 100);
  EXPECT_EQ(end.end.exitCode, 0);
  ASSERT_EQ(page.frames.size(), 100u);
  for (std::size_t i = 0; i < page.frames.size(); ++i) ASSERT_EQ(page.frames[i], i);
  EXPECT_LE(page.maxAhead, options.leadSeconds);
  EXPECT_GT(page.maxAhead, options.leadSeconds - page.heardStep);
  // One unbroken stream from emulated time 0, less the filter's look-ahead.
  EXPECT_NEAR(static_cast<double>(page.soundFrames) / options.soundRateHz, end.seconds, 0.002);
}

TEST(PageRun, AJumpGoesUnseenToItsStepAndPlaysOnFromThere) {
  PageOptions options;
  options.play = true;
  options.toStep = 3;
  FakePage page;
  testRun = TestProgramRun{};
  testRun.frameLimit = 50;
  testRun.stepFrames = 10;
  const PageRunEnd end = runOnPage(options, testProgram, position, page);
  EXPECT_EQ(end.end.exitCode, 0);
  // Step 3 begins before frame 20 is drawn: frames 20..49, numbered as without the jump.
  ASSERT_EQ(page.frames.size(), 30u);
  EXPECT_EQ(page.frames.front(), 20);
  EXPECT_EQ(page.frames.back(), 49);
  ASSERT_EQ(page.reachedAt.size(), 1u);
  EXPECT_LT(page.reachedAt[0], page.lastFrameSeconds);
  EXPECT_EQ(page.steps, (std::vector<int>{3, 4, 5}));
  // Its sound starts where it reached.
  EXPECT_NEAR(static_cast<double>(page.soundFrames) / options.soundRateHz,
              end.seconds - page.reachedAt[0], 0.002);
}

TEST(PageRun, ARunTheStopAskedForEndsAtItsNextFrame) {
  PageOptions options;
  options.play = true;
  FakePage page;
  page.stopAfter = 5;
  const PageRunEnd end = runPage(options, page, 100);
  EXPECT_TRUE(end.end.stopped);
  EXPECT_EQ(page.frames.size(), 5u);
}

TEST(PageRun, TheGentlerPictureGoesOutWhileAskedFor) {
  PageOptions options;
  options.play = true;
  FakePage page;
  page.gentler = true;
  runPage(options, page, 20);
  EXPECT_EQ(page.rgbFrames, 20);
}

// A picture that stays goes out once, then as the same frame; with the gentler
// picture, which moves on by itself, every frame goes out in full.
TEST(PageRun, AStillPictureGoesOutOnce) {
  for (const bool gentler : {false, true}) {
    PageOptions options;
    options.play = true;
    FakePage page;
    page.gentler = gentler;
    testRun = TestProgramRun{};
    testRun.frameLimit = 30;
    testRun.framesPerPicture = 3;
    runOnPage(options, testProgram, position, page);
    ASSERT_EQ(page.frames.size(), 30u) << gentler;
    for (std::size_t i = 0; i < page.frames.size(); ++i) ASSERT_EQ(page.frames[i], i) << gentler;
    EXPECT_EQ(page.sameFrames, gentler ? 0 : 20);
    EXPECT_EQ(page.rgbFrames, gentler ? 30 : 0);
  }
}

TEST(PageRun, KeysReachTheEmulatedKeyboard) {
  PageOptions options;
  options.play = true;
  FakePage page;
  page.keysAtFrame[9] = {0x1E, 0x9E, platform::scanEscape};  // A pressed and let go, then Esc
  runPage(options, page, 100);
  // Taken while the program waited for its tenth frame's retrace: the end
  // test right after reads Esc, the last event.
  EXPECT_TRUE(testRun.endedByEsc);
  EXPECT_EQ(testRun.framesDrawn, 10);
}

}  // namespace
}  // namespace host::web
