/*
 * Plays a stretch of the show's code against a scripted song and records a hash of the screen and
 * palette at each end test. runCode does the work: it puts watchedEndTest in the music's end-test
 * hook, in front of the hook that it finds there, and run passes it a single scene. The comparing
 * methods build on run, one replaying a reference from the same saved state, the other drawing
 * each expected picture. The watcher is one shared object, so a second runCode must not start
 * inside the first.
 */
#include "tests/demo/scene_fixture.h"

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "state/show_state.h"
#include "demo/timeline.h"

namespace scenetest {

namespace {

// The end-test hook is a plain function pointer, so the watcher lives here.
struct FrameWatch {
  void (*scripted)() = nullptr;
  std::function<void()> eachFrame;
  std::vector<std::uint64_t>* hashes = nullptr;
  platform::Machine* machine = nullptr;
};
FrameWatch watch;

void watchedEndTest() {
  // An empty std::function throws when called, so runs without a callback need this test.
  if (watch.eachFrame) watch.eachFrame();
  watch.hashes->push_back(frameHash(screen, watch.machine->vga().dac().data()));
  // The scripted hook goes last: until it moves the script on, the callback and the hash still
  // belong to the line this frame was drawn from.
  watch.scripted();
}

}  // namespace

std::uint64_t frameHash(const std::uint8_t* pixels, const std::uint8_t* dac) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto add = [&](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  for (std::uint32_t i = 0; i < 64000; ++i) add(pixels[i]);
  for (std::uint32_t i = 0; i < 768; ++i) add(dac[i]);
  return hash;
}

// The list fills the channels from 0 upwards, so {0, 64} sets channel 1 to 64. It must not be
// longer than the levels array.
lab::ScriptLine line(int order, int row, std::initializer_list<int> levels, bool escape) {
  lab::ScriptLine result;
  result.order = static_cast<std::uint8_t>(order);
  result.row = static_cast<std::uint8_t>(row);
  result.escape = escape;
  int channel = 0;
  for (const int level : levels) result.levels[channel++] = static_cast<std::uint8_t>(level);
  return result;
}

std::vector<lab::ScriptLine> lines(int count, const lab::ScriptLine& each) {
  return std::vector<lab::ScriptLine>(static_cast<std::size_t>(count), each);
}

// Steps count from 1 but the array from 0: prepareStep(14) runs timelineSteps[13].
void prepareStep(int step) {
  timelineSteps[step - 1].prepare();
}

// Every line stays at order 0, so with an end order above that it is Esc on the fourth line that
// ends the run.
std::vector<lab::ScriptLine> livelyScript() {
  return {line(0, 10, {64, 20, 50, 40, 0, 0, 30, 64, 0, 0, 50}),
          line(0, 51, {10, 64, 64, 64, 0, 0, 64, 2, 0, 0, 64}),
          line(0, 52, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
          line(0, 60, {33, 47, 64, 9, 0, 0, 17, 40, 0, 0, 23}, true)};
}

SceneTest::SceneTest(const std::filesystem::path& dataFolder) : machine_(dataFolder) {
  machine_.load(lab::LabState{});
}

std::vector<std::uint64_t> SceneTest::run(void (*scene)(std::uint8_t), std::uint8_t endOrder,
                                          std::vector<lab::ScriptLine> script,
                                          std::function<void()> eachFrame) {
  return runCode([&] { scene(endOrder); }, std::move(script), std::move(eachFrame));
}

std::vector<std::uint64_t> SceneTest::runCode(const std::function<void()>& code,
                                              std::vector<lab::ScriptLine> script,
                                              std::function<void()> eachFrame) {
  std::vector<std::uint64_t> hashes;
  lab::ScriptedMusic scripted(std::move(script));
  // The hook is read only once the scripted music exists, because the saved pointer has to be the
  // one that advances this script.
  watch = FrameWatch{music.endTestDone, std::move(eachFrame), &hashes, &machine_.machine()};
  music.endTestDone = watchedEndTest;
  code();
  // Drops the pointer to the local hash vector before that vector leaves this function.
  watch = FrameWatch{};
  return hashes;
}

// The reference draws one frame per script line, so the scene must also stop on the last line; a
// frame too many or too few already makes the two hash lists differ.
void SceneTest::expectSameAsReference(void (*scene)(std::uint8_t), std::uint8_t endOrder,
                                      const std::vector<lab::ScriptLine>& script,
                                      const std::function<void()>& entry,
                                      const std::function<void(const lab::ScriptLine&)>& frame) {
  const lab::LabState start = machine_.save();
  const std::vector<std::uint64_t> frames = run(scene, endOrder, script);
  const lab::LabState left = machine_.save();

  // Without going back to the start, the reference would begin with the phases and buffers that
  // the scene has just changed.
  machine_.load(start);
  std::vector<std::uint64_t> expected;
  entry();
  for (const lab::ScriptLine& each : script) {
    frame(each);
    expected.push_back(screenHash());
  }
  const lab::LabState reference = machine_.save();
  EXPECT_EQ(frames, expected);
  EXPECT_TRUE(left.screen == reference.screen);
  EXPECT_TRUE(left.back == reference.back);
  EXPECT_TRUE(left.picture == reference.picture);
  EXPECT_TRUE(left.scratch == reference.scratch);
  EXPECT_TRUE(left.dac == reference.dac);
  EXPECT_TRUE(left.vars == reference.vars);
}

void SceneTest::expectFramesAsDrawn(void (*scene)(std::uint8_t), int order,
                                    const PlainFrame& plain) {
  // Levels change on every channel from frame to frame.
  std::vector<lab::ScriptLine> script;
  constexpr int framesInside = 4;
  for (int f = 0; f <= framesInside; ++f) {
    lab::ScriptLine l = line(f < framesInside ? order : order + 1);
    // The levels stay within 0..64: frame 3, channel 15 gives (69 + 165 + 5) % 65 = 44.
    for (int c = 0; c < 16; ++c)
      l.levels[c] = static_cast<std::uint8_t>((f * 23 + c * 11 + 5) % 65);
    script.push_back(l);
  }
  std::size_t frame = 0;
  run(scene, static_cast<std::uint8_t>(order), script, [&] {
    std::vector<std::uint8_t> picture(64000, 0);
    // This runs at the end test, so the plain drawing sees the phases as the scene has left them
    // by then, not as they were before the frame.
    plain(picture, script[frame]);
    int wrong = 0;
    for (int i = 0; i < 64000; ++i) wrong += picture[i] != screen[i];
    EXPECT_EQ(wrong, 0) << "frame " << frame;
    ++frame;
  });
  // Catches a scene that stops early, whose missing frames would otherwise go unchecked.
  EXPECT_EQ(frame, script.size());
}

void SceneTest::busyPicture() {
  for (std::uint32_t i = 0; i < 65536; ++i) {
    // The product wraps at 32 bits and the cast keeps its bits 13 to 20; i = 1 gives 187.
    pictureBuffer[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  }
}

std::uint64_t SceneTest::screenHash() {
  return frameHash(screen, dac());
}

const std::uint8_t* SceneTest::dac() {
  return machine_.machine().vga().dac().data();
}

std::uint8_t SceneTest::pixel(int x, int y) const {
  return screen[y * 320 + x];
}

}  // namespace scenetest
