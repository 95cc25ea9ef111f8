// Thirty soft spots on looping sine paths that merge into white blobs. An
// inline scene: the timeline draws it itself, in step 3.
#pragma once

#include <cstdint>

void blobScene(std::uint8_t endOrder);
