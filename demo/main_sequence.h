// The program's main sequence: start-up, the timeline, shutdown.
#pragma once

// Runs the whole program, from the state of program start (every variable of
// the show zero, as the loader leaves them). It ends through the DOS exit service, always with
// code 0 on the paths the program itself takes.
[[noreturn]] void demoMain();
