// The program's main sequence: start-up, the timeline, shutdown.
#pragma once

#include <cstdint>

// The visible screen (video memory at A000:0000) and the three work buffers,
// each a whole 64 KiB segment addressed from offset 0.
extern std::uint8_t* screen;
extern std::uint8_t* backBuffer;
extern std::uint8_t* pictureBuffer;
extern std::uint8_t* scratchBuffer;

// Runs the whole program. It ends through the DOS exit service, always with
// code 0 on the paths the program itself takes.
[[noreturn]] void demoMain();
