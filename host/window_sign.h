// The window's word over a still picture ("paused", "jumping…"): the picture
// darkened and the word in the middle, in a small pixel font of its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// Darkens rgbFrameBytes of 24-bit RGB and writes `word` across its middle,
// white with a black edge. The letters it knows: a d e g i j m n p s u, and
// "." (three of them make the ellipsis); others are left out.
void drawSign(std::uint8_t* rgb, std::string_view word);

}  // namespace host
