/*
 * Draws one white square whose column follows the channel levels, holding each position for five
 * retraces. The position is a byte offset into backBuffer, so a sideways move is plain addition.
 * squareShift is shared state that crossingBarsScene also writes, so the square's place depends on
 * what ran before.
 */
#include "demo/scenes/jumping_square_scene.h"

#include <cstring>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint16_t largeSquareOrigin = 25660;  // pixel (60, 80)
constexpr std::uint16_t smallSquareInset = 3210;    // ten rows and ten columns further
constexpr int holdRetraces = 5;

// `size` runs of `size` bytes of colour 63, a row apart; offsets wrap in
// the 64 KiB buffer.
void fillSquare(std::uint16_t origin, int size) {
  for (int r = 0; r < size; ++r) {
    const auto start = static_cast<std::uint16_t>(origin + screenWidth * r);
    // A run of 40 from offset 65530 would cross the end: 6 bytes go there and 34 to offsets 0 to
    // 33.
    if (start + size <= static_cast<int>(bufferBytes)) {
      std::memset(backBuffer + start, 63, static_cast<std::size_t>(size));
    } else {
      for (int c = 0; c < size; ++c) backBuffer[static_cast<std::uint16_t>(start + c)] = 63;
    }
  }
}

}  // namespace

void jumpingSquareScene(std::uint8_t endOrder) {
  greyRamp63();
  for (int k = 0; k <= 255; ++k) waveTable1[k] = static_cast<std::int16_t>(sine256(49, k) + 50);
  do {
    const int s = levelSum(jumpingSquareChannels);
    // Silence gives q = 6, or 180 columns to the right; a sum of 96 gives 0, and 128 gives -2, or
    // 60 columns to the left.
    const int q = 6 - (s >> jumpingSquareShift);
    const auto origin = static_cast<std::uint16_t>(30 * q + largeSquareOrigin + squareShift);
    if (music.currentOrder() == endOrder) {
      fillSquare(static_cast<std::uint16_t>(origin + smallSquareInset), 20);
    } else {
      fillSquare(origin, 40);
    }
    for (int i = 0; i < holdRetraces; ++i) waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
