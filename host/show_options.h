// The options of a run of the show's code on the emulated PC, and the host
// options of the show itself (the show takes none of its own), as plain values:
// what every host fills in, with a command line (run_options.h) or without.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/log_options.h"
#include "platform/dos.h"

namespace host {

// The most seconds of emulated time an option may give: every moment of a
// run stays well inside the clock's 64-bit picoseconds (9.2 million seconds).
constexpr double maxOptionSeconds = 1e6;

struct RunOptions {
  std::string dataDir = ".";
  std::optional<std::string> portLog;
  LogOptions log;
  std::optional<std::string> timeOfDay;  // HH:MM:SS.hh
  std::optional<std::string> ultrasnd;
  std::uint64_t driveCMiB = platform::Dos::defaultDriveCBytes >> 20;
  // The card's sound as the chip sums it, without the line output's filter.
  bool rawSum = false;
  // The data files the program reads, checked before it starts.
  std::vector<std::string> dataFiles;
};

// "HH:MM:SS.hh" (the hundredths optional); nullopt if malformed.
std::optional<platform::TimeOfDay> parseTimeOfDay(const std::string& text);

struct ShowOptions {
  RunOptions run;
  // Outputs of an emulated-time run; any of them means no window.
  std::optional<std::string> record;
  std::optional<std::string> wav;
  std::optional<std::string> hashes;
  std::optional<std::string> framesDir;
  int every = 1;
  bool report = false;
  // Scripted keys and length, in seconds of emulated time from power-on.
  std::vector<double> escPresses;
  double escHold = 0.1;
  std::optional<double> seconds;
  // The window.
  bool fullscreen = false;
  bool squarePixels = false;
  bool noSound = false;
  std::string screenshotDir = ".";
  // The window and the video: a picture held to the flashes a second the
  // photosensitivity guidelines allow; the frames themselves stay as they are.
  bool reduceFlashing = false;

  bool offline() const { return record || wav || hashes || framesDir || report; }
};

}  // namespace host
