/*
 * Squares each channel's level into a length and a colour, then draws two bars with them, one from
 * the top and one from the bottom in the opposite column. Two channels share each column, so where
 * their bars overlap the later channel wins. The buffer is cleared after every copy, so a
 * shrinking bar leaves no trace.
 */
#include "demo/scenes/level_bar_scene.h"

#include <algorithm>
#include <cstring>

#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr int columnWidth = 80;
constexpr int holdRetraces = 3;

}  // namespace

void levelBarScene(std::uint8_t endOrder) {
  do {
    for (int ch = 0; ch < levelBarChannels; ++ch) {
      const int level = music.channelLevel(static_cast<std::uint16_t>(ch));
      // Level 20 gives 400 / 16 = 25, which is 26 rows in colour 25.
      const int h = static_cast<std::uint16_t>(level * level) / 16;
      const auto colour = static_cast<std::uint8_t>(std::min(h, 63));
      const int length = std::min(h, screenHeight - 1);
      // Byte o and byte 63999 - o: the bar hanging in column ch and the one
      // standing in the mirrored column.
      for (int y = 0; y <= length; ++y) {
        std::memset(backBuffer + ch * columnWidth + y * screenWidth, colour, columnWidth);
        std::memset(backBuffer + (screenHeight - 1 - y) * screenWidth + 240 - ch * columnWidth,
                    colour, columnWidth);
      }
    }
    for (int i = 0; i < holdRetraces; ++i) waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
