// Thirty soft spots on looping sine paths that merge into white blobs; the inline scene of step 3.
#pragma once

#include <cstdint>

void blobScene(std::uint8_t endOrder);
