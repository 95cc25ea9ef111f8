// A small program for the emulated PC, written the way the show is: mode 13h,
// one flat-coloured frame after another with the retrace wait before each, the
// end test on the keyboard port after it, then text mode and exit code 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/clock.h"

struct TestProgramRun {
  int frameLimit = 100;           // frames drawn when no Esc comes
  bool writeTemporary = false;    // leaves a file on drive C: as the show's unpack does
  int stepFrames = 0;             // with it, a timeline step begins every stepFrames frames
  int framesPerPicture = 1;       // frames each picture stays on the screen for
  std::string text;               // written to the standard output first, as the show's marks are
  platform::Time graphicsAt = 0;  // mode 13h not before then, as the show loads its song first
  // What the program saw, filled in as it goes.
  int runs = 0;  // the program started, again after a jump
  int framesDrawn = 0;
  bool otherKeys = false;  // the keyboard port gave something else than nothing or Esc
  bool endedByEsc = false;
  platform::Time graphicsOn = 0;  // when mode 13h was set
  platform::Time textOn = 0;      // when text mode came back
  platform::Time endTest = 0;     // when the last end test read the port
  std::filesystem::path driveC;
};

// The run the next testProgram() call uses and reports into.
extern TestProgramRun testRun;

void testProgram();

// A folder of this test program's own, removed when it ends: test programs of
// other builds running at the same time never share a file name.
const std::filesystem::path& privateTempDir();

// The colour index frame f fills the screen with, and the DAC entry it sets.
std::uint8_t testColour(int frame);
