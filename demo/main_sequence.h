// The program's main sequence: start-up, the timeline, shutdown.
#pragma once

#include <array>
#include <string_view>

// The packed data files the program reads from its current directory: the
// music module and the six pictures.
inline constexpr std::array<std::string_view, 7> dataFileNames = {
    "vorlek2.s3m", "sorva.pcx", "vorlek10.pcx", "pola2.pcx", "pola.pcx", "nimio.pcx", "kem-m1.pcx"};

// Runs the whole program, from the state of program start (every variable of
// the show zero, as the loader leaves them). It ends through the DOS exit service, always with
// code 0 on the paths the program itself takes.
[[noreturn]] void demoMain();
