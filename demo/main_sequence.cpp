#include "demo/main_sequence.h"

#include <string_view>

#include "demo/music_start.h"
#include "demo/timeline.h"
#include "platform/pc.h"
#include "player/player_state.h"
#include "screen/primitives.h"
#include "state/show_state.h"

namespace {

constexpr std::uint8_t graphicsMode = 0x13;
constexpr std::uint8_t textMode = 0x03;
// The memory manager hands out 8-byte units, so a request for 65535 bytes is
// a whole segment.
constexpr std::uint16_t bufferParagraphs = 0x1000;
constexpr std::string_view farewellLine = "Kiitos katsomisesta - thanks for watching.";

void writeText(std::string_view text) {
  pc::dos().writeStandardOutput(text);
}

// Records the segment under the given index so that shutDown can free it; the block is 1000h
// paragraphs of 16 bytes, 65536 in all.
std::uint8_t* allocateBuffer(int which) {
  const auto block = pc::dos().allocate(bufferParagraphs);
  if (!block.ok()) {
    // The heap's own failure: it ends the program where it stands.
    writeText("Not enough memory for the work buffers\r\n");
    pc::dos().exit(1);
  }
  bufferSegments[which] = block.value;
  return pc::memoryAt(block.value);
}

void seedGenerator() {
  const platform::TimeOfDay now = pc::dos().timeOfDay();
  // At 12:34:56.78 the low word is 56 * 256 + 78 = 14414 and the high word 12 * 256 + 34 = 3106.
  randomLow = static_cast<std::uint16_t>(now.seconds << 8 | now.hundredths);
  randomHigh = static_cast<std::uint16_t>(now.hours << 8 | now.minutes);
}

void startUp() {
  seedGenerator();
  pc::setVideoMode(graphicsMode);
  screen = pc::videoMemory();
  backBuffer = allocateBuffer(0);
  pictureBuffer = allocateBuffer(1);
  scratchBuffer = allocateBuffer(2);
  clearBuffer(screen);
  clearBuffer(backBuffer);
  clearBuffer(pictureBuffer);
  clearBuffer(scratchBuffer);
}

[[noreturn]] void shutDown() {
  musicStop();
  for (const std::uint16_t segment : bufferSegments) pc::dos().free(segment);
  backBuffer = pictureBuffer = scratchBuffer = nullptr;
  // Text mode has to be back before the farewell line is written.
  pc::setVideoMode(textMode);
  writeText(farewellLine);
  pc::dos().exit(0);
}

}  // namespace

void demoMain() {
  // A run again in the same process (a jump, "play again") starts as the program did.
  resetShowState();
  resetPlayerState();
  musicLoad();
  startUp();
  musicPlay();
  runTimeline();
  shutDown();
}
