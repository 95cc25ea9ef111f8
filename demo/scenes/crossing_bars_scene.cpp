#include "demo/scenes/crossing_bars_scene.h"

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t startWidth = 10;
constexpr std::uint8_t thinWidth = 4;
constexpr std::uint8_t thickWidth = 16;

// backBuffer counts the bars over each pixel: colours 0 and 2 are white, 1 is
// black, so a crossing shows white.
void addRun(std::uint16_t start, int count) {
  for (int i = 0; i < count; ++i) ++backBuffer[static_cast<std::uint16_t>(start + i)];
}

}  // namespace

void crossingBarsScene(std::uint8_t endOrder) {
  std::uint8_t width[4] = {startWidth, startWidth, startWidth, startWidth};
  setColor(0, 63, 63, 63);
  setColor(1, 0, 0, 0);
  setColor(2, 63, 63, 63);
  for (int i = 3; i <= 255; ++i) setColor(static_cast<std::uint8_t>(i), 63, 63, 63);
  do {
    for (int k = 0; k < 2; ++k) {
      const int start = (80 * k + 20) * screenWidth - (width[k] / 2) * screenWidth;
      addRun(static_cast<std::uint16_t>(start), width[k] * screenWidth);
    }
    for (int k = 0; k < 2; ++k) {
      const int column = 140 * k + 20 - width[k + 2] / 2;
      for (int y = 0; y < screenHeight; ++y)
        addRun(static_cast<std::uint16_t>(screenWidth * y + column), width[k + 2]);
      // The loop's counter stays behind in the word the jumping square reads.
      squareShift = static_cast<std::uint16_t>(width[k + 2] - 1);
    }
    if (music.channelLevel(crossingBarsChannel) > crossingBarsAbove) {
      const std::uint16_t j = nextRandom(4);
      width[j] = width[j] == thinWidth ? thickWidth : thinWidth;
    }
    waitRetrace();
    waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
