/*
 * Plays a small show on the emulated PC, steered by the settings in testRun and reporting into the
 * same object. It sets mode 13h, draws flat pictures frame by frame until Esc or the frame limit,
 * and goes back to text mode before it exits. The run count, frame count and key flag are written
 * atomically, so other threads can follow them meanwhile.
 */
#include "tests/host/test_program.h"

#include "platform/dos.h"

#include <cstring>

#include "demo/timeline.h"
#include "platform/pc.h"
#include "platform/pc_binding.h"
#include "screen/primitives.h"

TestProgramRun testRun;

// As 7 is odd, 256 pictures in a row get different colours; picture 36 gives 253 and picture 37
// wraps to 4.
std::uint8_t testColour(int frame) {
  return static_cast<std::uint8_t>(frame * 7 + 1);
}

void testProgram() {
  platform::Machine& machine = pc::machine();
  __atomic_add_fetch(&testRun.runs, 1, __ATOMIC_RELEASE);
  testRun.driveC = pc::dos().folders().driveC;
  if (!testRun.text.empty()) pc::dos().writeStandardOutput(testRun.text);
  if (testRun.graphicsAt > 0) machine.waitUntil(testRun.graphicsAt);
  if (testRun.writeTemporary) {
    const auto file = pc::dos().create("C:\\UNPACKED.TMP");
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    pc::dos().write(file.value, bytes, sizeof bytes);
    pc::dos().close(file.value);
  }
  pc::setVideoMode(0x13);
  testRun.graphicsOn = machine.clock().now();
  std::uint8_t* screen = pc::videoMemory();
  for (int f = 0;; ++f) {
    // Steps count from 1: with stepFrames at 10, frame 0 starts step 1 and frame 20 step 3.
    if (testRun.stepFrames > 0 && f % testRun.stepFrames == 0 && timelineStepStarted)
      timelineStepStarted(f / testRun.stepFrames + 1);
    const int picture = f / testRun.framesPerPicture;
    const std::uint8_t colour = testColour(picture);
    std::memset(screen, colour, 64000);
    // One odd pixel moves with the picture number, so pictures 0 and 256, both in colour 1, still
    // differ.
    screen[picture % 64000] = static_cast<std::uint8_t>(colour + 1);
    setColor(colour, static_cast<std::uint8_t>(picture % 64), 63,
             static_cast<std::uint8_t>(63 - picture % 64));
    waitRetrace();
    __atomic_store_n(&testRun.framesDrawn, f + 1, __ATOMIC_RELEASE);  // read by other threads
    const std::uint8_t key = pc::inPort8(0x60);
    const bool esc = key == 1;
    // 0x81 is the release of Esc: its code 1 with the top bit set.
    if (key != 0 && key != 1 && key != 0x81)
      __atomic_store_n(&testRun.otherKeys, true, __ATOMIC_RELEASE);
    testRun.endTest = machine.clock().now();
    if (esc || f + 1 >= testRun.frameLimit) {
      testRun.endedByEsc = esc;
      break;
    }
  }
  pc::setVideoMode(0x03);
  testRun.textOn = machine.clock().now();
  pc::dos().exit(0);
}

const std::filesystem::path& privateTempDir() {
  static const platform::TemporaryFolder folder;
  return folder.path();
}
