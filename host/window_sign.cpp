/*
 * Turns a word into pixel-font glyphs and paints them over an RGB frame in place. The frame is
 * darkened first, then the word is resolved to a list of glyph pointers, whose count fixes the
 * centring before any letter is drawn. Nothing is kept between calls.
 */
#include "host/window_sign.h"

#include <array>
#include <vector>

#include "host/frame_image.h"

namespace host {

namespace {

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 9;
constexpr int scale = 3;

struct Glyph {
  char letter;
  std::array<const char*, glyphHeight> rows;
};

// Lower case on a 5 x 9 grid: the x-height in rows 2..6, g, j and p below.
constexpr Glyph glyphs[] = {
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....", "....."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", ".....", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'j', {"...#.", ".....", "..##.", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", ".....", "....."}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####.", ".....", "....."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##..", ".....", "....."}},
};

// Returns null for a letter without a glyph, which drawSign relies on to leave it out without a
// gap.
const Glyph* glyphOf(char letter) {
  for (const Glyph& g : glyphs) {
    if (g.letter == letter) return &g;
  }
  return nullptr;
}

}  // namespace

// Works in place, so signing the same buffer twice darkens it twice: 255 becomes 95, then 35.
void drawSign(std::uint8_t* rgb, std::string_view word) {
  for (std::size_t i = 0; i < rgbFrameBytes; ++i)
    rgb[i] = static_cast<std::uint8_t>(rgb[i] * 3 / 8);
  // The ellipsis is one character, three bytes in UTF-8: three dots here.
  std::vector<const Glyph*> letters;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word.substr(i, 3) == "\u2026") {
      for (int k = 0; k < 3; ++k) letters.push_back(glyphOf('.'));
      // Together with the loop's own increment this passes all three bytes of the ellipsis.
      i += 2;
    } else if (const Glyph* g = glyphOf(word[i])) {
      letters.push_back(g);
    }
  }
  const int advance = (glyphWidth + 1) * scale;
  // Six letters take 6 * 18 = 108 pixels, so on a 320-pixel row they start at 106. The width
  // includes the blank column after the last letter.
  const int left = (frameWidth - static_cast<int>(letters.size()) * advance) / 2;
  const int top = (frameHeight - glyphHeight * scale) / 2;
  // The black edge first, one pixel around every lit one, then the white.
  for (const int pass : {0, 1}) {
    for (std::size_t n = 0; n < letters.size(); ++n) {
      for (int row = 0; row < glyphHeight; ++row) {
        for (int column = 0; column < glyphWidth; ++column) {
          if (letters[n]->rows[static_cast<std::size_t>(row)][column] != '#') continue;
          const int x0 = left + static_cast<int>(n) * advance + column * scale;
          const int y0 = top + row * scale;
          // The edge pass widens each 3x3 block to 5x5. It must finish before the white pass, or a
          // block's edge would blacken pixels of its lit neighbours.
          const int grow = pass == 0 ? 1 : 0;
          for (int y = y0 - grow; y < y0 + scale + grow; ++y) {
            for (int x = x0 - grow; x < x0 + scale + grow; ++x) {
              // A word too wide for the frame gets a negative left; its outer pixels are dropped
              // here instead of landing outside the row or buffer.
              if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight) continue;
              std::uint8_t* p = rgb + 3 * (y * frameWidth + x);
              p[0] = p[1] = p[2] = pass == 0 ? 0 : 255;
            }
          }
        }
      }
    }
  }
}

}  // namespace host
