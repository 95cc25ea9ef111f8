// The logo picture over two white rectangles that circle with channel 6 and
// jump apart on loud notes of channel 7; the first scene of step 13.
#pragma once

#include <cstdint>

void logoScene(std::uint8_t endOrder);
