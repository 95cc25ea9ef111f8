// A hundred horizontal bars coloured by nested wave-table look-ups. An inline
// scene: the timeline draws it itself, in step 5.
#pragma once

#include <cstdint>

void barScene(std::uint8_t endOrder);
