// Runs the show's scenes on the scene lab's machine with a scripted song, and
// watches every frame at its end test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <vector>

#include "tools/demo-lab/lab_machine.h"
#include "tools/demo-lab/lab_state.h"
#include "tools/demo-lab/script.h"

namespace scenetest {

// FNV-1a 64 of screen bytes 0..63999 and the 768 DAC bytes.
std::uint64_t frameHash(const std::uint8_t* screen, const std::uint8_t* dac);

lab::ScriptLine line(int order, int row = 0, std::initializer_list<int> levels = {},
                     bool escape = false);
// `count` copies of one line.
std::vector<lab::ScriptLine> lines(int count, const lab::ScriptLine& each);
// The preparation of timeline step `step` (1..21), without its scenes.
void prepareStep(int step);
// A few frames of changing music, the last one holding Esc.
std::vector<lab::ScriptLine> livelyScript();

// Draws one frame plainly into a zeroed 64000-byte picture, from the levels
// of its script line.
using PlainFrame = std::function<void(std::vector<std::uint8_t>&, const lab::ScriptLine&)>;

class SceneTest : public ::testing::Test {
 protected:
  explicit SceneTest(const std::filesystem::path& dataFolder = ".");

  // Runs `scene` with `endOrder` on `script`; `eachFrame` runs at every end
  // test, before the script moves on. Returns the hash of every frame.
  std::vector<std::uint64_t> run(void (*scene)(std::uint8_t), std::uint8_t endOrder,
                                 std::vector<lab::ScriptLine> script,
                                 std::function<void()> eachFrame = {});
  // The same for any stretch of the show's code (a timeline step).
  std::vector<std::uint64_t> runCode(const std::function<void()>& code,
                                     std::vector<lab::ScriptLine> script,
                                     std::function<void()> eachFrame = {});

  // Runs `scene` on `script` (its last line should hold Esc), then, from the
  // same start, `entry` once and `frame` once per line: a plain reading of the
  // scene's description. Frames and the state left must be the same.
  void expectSameAsReference(void (*scene)(std::uint8_t), std::uint8_t endOrder,
                             const std::vector<lab::ScriptLine>& script,
                             const std::function<void()>& entry,
                             const std::function<void(const lab::ScriptLine&)>& frame);
  // Runs `scene` on frames of changing levels inside order `order`, then one
  // past it; at every end test the screen must be what `plain` draws.
  void expectFramesAsDrawn(void (*scene)(std::uint8_t), int order, const PlainFrame& plain);
  // Fills the picture buffer with a busy pattern of every colour.
  static void busyPicture();

  std::uint64_t screenHash();
  const std::uint8_t* dac();
  std::uint8_t pixel(int x, int y) const;

  lab::LabMachine machine_;
};

}  // namespace scenetest
