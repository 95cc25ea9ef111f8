// The windowed run of the test program on SDL's dummy video driver: its
// clock from the sound device's callback or from the host clock thread, keys
// into the keyboard port, and closing the window.
#include "host/live_run.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/pc.h"
#include "tests/host/test_program.h"

namespace host {
namespace {

using namespace std::chrono_literals;

class LiveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testRun = TestProgramRun{};
  }

  // Runs the program in the window; `meanwhile` runs beside it once the
  // program has drawn a few frames.
  int run(const ShowOptions& options, const std::function<void()>& meanwhile = {}) {
    std::thread helper;
    if (meanwhile) {
      helper = std::thread([&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (testRunFrames() < 5 && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(1ms);
        }
        meanwhile();
      });
    }
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const int code = runLive(options, testProgram);
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stderr_ = withoutNotice(testing::internal::GetCapturedStderr());
    if (helper.joinable()) helper.join();
    return code;
  }

  // The photosensitivity notice the window gives as it opens, its first line,
  // kept apart from the rest.
  std::string withoutNotice(const std::string& err) {
    const std::size_t end = err.find('\n');
    notice_ = err.substr(0, end);
    return end == std::string::npos ? std::string() : err.substr(end + 1);
  }

  static int testRunFrames() { return __atomic_load_n(&testRun.framesDrawn, __ATOMIC_ACQUIRE); }

  double seconds_ = 0;
  std::string stderr_;
  std::string notice_;
};

void pushKey(SDL_Scancode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = key;
  SDL_PushEvent(&event);
}

// A key pressed and let go.
void typeKey(SDL_Scancode key) {
  pushKey(key);
  SDL_Event event{};
  event.type = SDL_KEYUP;
  event.key.keysym.scancode = key;
  SDL_PushEvent(&event);
}

int atomicRead(const int& value) {
  return __atomic_load_n(&value, __ATOMIC_ACQUIRE);
}

// Waits up to two seconds for `ready`; the seconds it took.
template <typename Ready>
double secondsUntil(Ready ready) {
  const auto start = std::chrono::steady_clock::now();
  while (!ready() && std::chrono::steady_clock::now() < start + 2s)
    std::this_thread::sleep_for(1ms);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(LiveRun, TheSoundDevicesCallbackIsTheClock) {
  testRun.frameLimit = 35;
  ShowOptions options;
  ASSERT_EQ(run(options), 0);
  EXPECT_EQ(testRun.framesDrawn, 35);
  EXPECT_FALSE(testRun.endedByEsc);
  EXPECT_EQ(stderr_, "");
  // Half a second of frames takes at least about half a second of real time:
  // the sound device's callback paces the show.
  EXPECT_GT(seconds_, 0.35);
}

TEST_F(LiveRun, AShowThatEndsBeforeGraphicsModeFailsAsOffline) {
  testing::internal::CaptureStderr();
  const int code = runLive(ShowOptions{}, [] { pc::dos().exit(0); });
  const std::string err = withoutNotice(testing::internal::GetCapturedStderr());
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "demo: the show ended before its first frame in graphics mode\n");
}

TEST_F(LiveRun, TheWindowWarnsOfFlashingAsItOpens) {
  testRun.frameLimit = 5;
  ShowOptions options;
  options.noSound = true;
  ASSERT_EQ(run(options), 0);
  EXPECT_EQ(notice_.rfind("demo: photosensitivity warning: the show flashes", 0), 0u) << notice_;
  EXPECT_NE(notice_.find("--reduce-flashing"), std::string::npos) << notice_;
  options.reduceFlashing = true;
  ASSERT_EQ(run(options), 0);
  EXPECT_EQ(notice_.rfind("demo: photosensitivity: the picture is held to at most 3", 0), 0u)
      << notice_;
  EXPECT_EQ(stderr_, "");
}

TEST_F(LiveRun, WithoutSoundTheHostClockPacesTheShowAndSaysSo) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testRun.frameLimit = 35;
  ShowOptions options;
  ASSERT_EQ(run(options), 0);
  EXPECT_EQ(testRun.framesDrawn, 35);
  EXPECT_EQ(stderr_.find("demo: no sound device ("), 0u) << stderr_;
  EXPECT_EQ(std::count(stderr_.begin(), stderr_.end(), '\n'), 1);
  EXPECT_GT(seconds_, 0.35);
}

TEST_F(LiveRun, EscFromTheHostKeyboardReachesThePort) {
  testRun.frameLimit = 100000;
  ShowOptions options;
  options.noSound = true;
  ASSERT_EQ(run(options, [] { pushKey(SDL_SCANCODE_ESCAPE); }), 0);
  EXPECT_TRUE(testRun.endedByEsc);
}

// P pauses the clock and the sound with it, Page Down runs the program again,
// fast, to the start of the next step; neither reaches the emulated keyboard.
TEST_F(LiveRun, PPausesAndPageDownJumpsToTheNextStep) {
  for (const bool sound : {true, false}) {
    testRun = TestProgramRun{};
    testRun.frameLimit = 100000;
    testRun.stepFrames = 70;  // a step a second
    ShowOptions options;
    options.noSound = !sound;
    int pausedFrames = 0, framesLater = 0, stepStart = 0;
    double jumpSeconds = 0;
    ASSERT_EQ(run(options,
                  [&] {
                    typeKey(SDL_SCANCODE_P);
                    // The window takes the key on its own thread, in its own
                    // time on a busy machine: first the frames stand still.
                    pausedFrames = -1;
                    for (int tries = 0; tries < 10; ++tries) {
                      std::this_thread::sleep_for(300ms);
                      const int now = atomicRead(testRun.framesDrawn);
                      if (now == pausedFrames) break;
                      pausedFrames = now;
                    }
                    std::this_thread::sleep_for(500ms);
                    framesLater = atomicRead(testRun.framesDrawn);
                    typeKey(SDL_SCANCODE_PAUSE);
                    std::this_thread::sleep_for(100ms);
                    // Still in the first step: the next begins at frame 70.
                    stepStart = 70;
                    typeKey(SDL_SCANCODE_PAGEDOWN);
                    jumpSeconds = secondsUntil([] {
                      return atomicRead(testRun.runs) == 2 && atomicRead(testRun.framesDrawn) > 70;
                    });
                    std::this_thread::sleep_for(100ms);
                    pushKey(SDL_SCANCODE_ESCAPE);
                  }),
              0)
        << "sound " << sound;
    EXPECT_EQ(framesLater, pausedFrames) << "sound " << sound;
    EXPECT_GT(pausedFrames, 0);
    EXPECT_EQ(testRun.runs, 2) << "sound " << sound;
    // Seventy frames take a second in real time; the jump goes much faster.
    EXPECT_LT(jumpSeconds, 0.5) << "sound " << sound;
    EXPECT_GT(testRun.framesDrawn, stepStart);
    EXPECT_TRUE(testRun.endedByEsc);
    EXPECT_FALSE(testRun.otherKeys) << "sound " << sound;
  }
}

TEST_F(LiveRun, F12SavesTheFrameOnShowAsPng) {
  const std::filesystem::path folder = privateTempDir() / "host_shots";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  testRun.frameLimit = 100000;
  ShowOptions options;
  options.noSound = true;
  options.screenshotDir = folder.string();
  // F12 saves only a frame the window has shown; on a busy machine the first
  // present may come after the program's first frames, so press it again
  // until a picture is there.
  ASSERT_EQ(run(options,
                [&] {
                  const auto deadline = std::chrono::steady_clock::now() + 10s;
                  while (std::filesystem::is_empty(folder) &&
                         std::chrono::steady_clock::now() < deadline) {
                    pushKey(SDL_SCANCODE_F12);
                    std::this_thread::sleep_for(200ms);
                  }
                  pushKey(SDL_SCANCODE_ESCAPE);
                }),
            0);
  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    shots.push_back(entry.path());
  ASSERT_FALSE(shots.empty());
  for (const auto& shot : shots) {
    EXPECT_EQ(shot.filename().string().rfind("screenshot-", 0), 0u);
    EXPECT_GT(std::filesystem::file_size(shot), 100u);
    EXPECT_NE(stderr_.find("demo: screenshot " + shot.string()), std::string::npos) << stderr_;
  }
}

TEST_F(LiveRun, ClosingTheWindowEndsAtOnceAndCleanly) {
  testRun.frameLimit = 100000;
  testRun.writeTemporary = true;
  ShowOptions options;
  ASSERT_EQ(run(options,
                [] {
                  SDL_Event quit{};
                  quit.type = SDL_QUIT;
                  SDL_PushEvent(&quit);
                }),
            0);
  EXPECT_FALSE(testRun.endedByEsc);
  EXPECT_LT(testRun.framesDrawn, testRun.frameLimit);  // ended by the close, not by its count
  // The run's drive C: went with the machine.
  ASSERT_FALSE(testRun.driveC.empty());
  EXPECT_FALSE(std::filesystem::exists(testRun.driveC));
}

}  // namespace
}  // namespace host
