/*
 * Shows the band view and, while the flash channel is loud, replaces it with one of three views
 * picked at random. prepareFlashPictures must run first, as it builds two of the views from the
 * third. All three buffers must then stay untouched, since flashScene only reads them.
 */
#include "demo/scenes/flash_scene.h"

#include <cstring>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr int bandCount = 3;
constexpr int bandRows = 40;
constexpr int bandColumns = 200;

}  // namespace

void prepareFlashPictures() {
  clearBuffer(pictureBuffer);
  clearBuffer(scratchBuffer);
  for (int y = 0; y < screenHeight; ++y) {
    const std::uint8_t* from = backBuffer + (y / 2) * screenWidth;
    std::uint8_t* to = pictureBuffer + y * screenWidth;
    for (int x = 0; x < screenWidth; ++x) to[x] = from[x / 2];
  }
  for (int b = 0; b < bandCount; ++b) {
    // The bands start at columns 90, 75 and 60, in rows 10, 70 and 130.
    const int column = 60 + 15 * (2 - b);
    const int row = 10 + 60 * b;
    for (int r = 0; r < bandRows; ++r) {
      std::memcpy(scratchBuffer + (row + r) * screenWidth + column,
                  backBuffer + (bandRows * b + r) * screenWidth, bandColumns);
    }
  }
}

void flashScene(std::uint8_t endOrder) {
  const std::uint8_t* const views[3] = {backBuffer, pictureBuffer, scratchBuffer};
  do {
    // Restoring the bands on each pass is what ends the previous flash.
    copyBuffer(scratchBuffer, screen);
    if (music.channelLevel(flashChannel) > flashAbove) {
      const std::uint16_t pick = nextRandom(3);
      waitRetrace();
      copyBuffer(views[pick], screen);
    }
    waitRetrace();
    waitRetrace();
  } while (!sceneEnds(endOrder));
}
