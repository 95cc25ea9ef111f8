// A hundred horizontal bars coloured by nested wave-table look-ups; the inline scene of step 5.
#pragma once

#include <cstdint>

void barScene(std::uint8_t endOrder);
