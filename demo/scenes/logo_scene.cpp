/*
 * Keeps the logo in scratchBuffer and lays it each frame over two rectangles drawn in backBuffer.
 * One channel turns a moving centre, and another raises the bump that pushes the rectangles'
 * corners away from it. The rectangles go first, because overlayLogo lets them through only where
 * the picture is 0. scratchBuffer must stay intact for the whole scene.
 */
#include "demo/scenes/logo_scene.h"

#include <cstring>

#include "demo/extended_math.h"
#include "demo/music_queries.h"
#include "demo/scene_helpers.h"
#include "screen/pcx.h"
#include "screen/primitives.h"

namespace {

constexpr std::uint8_t white = 15;
constexpr int jumpLimit = 70;
constexpr int jumpStep = 30;
constexpr int jumpMost = 100;
constexpr std::uint16_t secondCorner = 6081;  // pixel (1, 19)
constexpr int lastLogoOffset = 60000;

// The first rectangle spans columns 20 to x1 and rows y1 to 179, the second columns x2 + 1 to 299
// and rows 19 to y2 - 1. The guards drop a rectangle pushed out of the frame, which also keeps the
// byte counts positive.
void drawRectangles(int x1, int y1, int x2, int y2) {
  if (y1 <= 179 && x1 >= 20) {
    for (int y = y1; y <= 179; ++y)
      std::memset(backBuffer + y * screenWidth + 20, white, static_cast<std::size_t>(x1 - 19));
  }
  if (y2 >= 20 && x2 <= 298) {
    for (int k = 0; k <= y2 - 20; ++k) {
      std::memset(backBuffer + secondCorner + x2 + screenWidth * k, white,
                  static_cast<std::size_t>(299 - x2));
    }
  }
}

// Colour 0 of the picture is transparent. Offset 0 and the bottom rows from
// offset 60001 on are left out.
void overlayLogo() {
  // Local copies, since the stores may alias the show's state. The buffers
  // are apart, so the loop may run upwards and select without a branch.
  const std::uint8_t* logo = scratchBuffer;
  std::uint8_t* out = backBuffer;
  for (int i = 1; i <= lastLogoOffset; ++i) out[i] = logo[i] != 0 ? logo[i] : out[i];
}

}  // namespace

void logoScene(std::uint8_t endOrder) {
  loadPicture("kem-m1.pcx", scratchBuffer, screenWidth, screenHeight, backBuffer);
  uploadPalette();
  std::uint8_t bump = 0;
  std::uint16_t ph = 0;
  do {
    int d = music.channelLevel(logoCircleChannel);
    d = static_cast<std::uint16_t>(d * d) >> logoCircleShift;
    // Levels under 23 shift down to 0; the minimum of 1 keeps the circle turning.
    if (d == 0) d = 1;
    ph = static_cast<std::uint16_t>(ph + d);
    if (bump > 0) bump = static_cast<std::uint8_t>((bump * 7) >> 3);
    if (music.channelLevel(logoJumpChannel) > logoJumpAbove) {
      // While the channel stays loud, bump runs 30, 56, 79, 99, 100, since the decay above comes
      // before each push.
      bump = static_cast<std::uint8_t>(bump < jumpLimit ? bump + jumpStep : jumpMost);
    }
    const long double t = static_cast<long double>(ph) / 20;
    const int s = roundEven(50 * sinl(t));
    const int k = roundEven(40 * cosl(t));
    const auto x1 = static_cast<std::int16_t>(s + 160 - bump);
    const auto y1 = static_cast<std::int16_t>(k + 100 + bump);
    const auto x2 = static_cast<std::int16_t>(s + 160 + bump);
    const auto y2 = static_cast<std::int16_t>(k + 100 - bump);
    drawRectangles(x1, y1, x2, y2);
    overlayLogo();
    waitRetrace();
    copyBuffer(backBuffer, screen);
    clearBuffer(backBuffer);
  } while (!sceneEnds(endOrder));
}
