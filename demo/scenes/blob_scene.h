// Thirty soft spots on looping sine paths that merge into white blobs. An
// inline scene: the timeline draws it itself, in step 3.
#pragma once

#include <array>
#include <cstdint>

// The spots move a step a frame for each blobMoveStep of the summed levels of
// blobChannels, read in this order; blobSpreadChannel's level spreads them.
constexpr std::array<std::uint16_t, 3> blobChannels{2, 1, 0};
constexpr int blobMoveStep = 128;
constexpr std::uint16_t blobSpreadChannel = 7;

void blobScene(std::uint8_t endOrder);
