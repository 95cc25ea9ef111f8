// Three bands of the picture in a staggered column, and on every loud note of
// channel 1 a flash of the whole picture, its top-left quarter enlarged, or the
// bands again. An inline scene: the timeline draws it itself, in step 20.
#pragma once

#include <cstdint>

// A flash while flashChannel's level is above flashAbove.
constexpr std::uint16_t flashChannel = 1;
constexpr int flashAbove = 54;

// From the picture in backBuffer: the enlarged quarter into pictureBuffer and
// the band view into scratchBuffer (both cleared first).
void prepareFlashPictures();

void flashScene(std::uint8_t endOrder);
