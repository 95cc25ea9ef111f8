// Options shared by the programs that run the show's code on the emulated PC,
// and the host options of the show itself (the show takes none of its own).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace host {

struct RunOptions {
  std::string dataDir = ".";
  std::optional<std::string> portLog;
  std::optional<std::string> timeOfDay;  // HH:MM:SS.hh
  std::optional<std::string> ultrasnd;
};

void addRunOptions(CLI::App& app, RunOptions& options);

// The machine for an emulated-time run: the data folder as the current
// directory, ULTRASND from the option, else the host's, else the card's own.
platform::Machine::Config machineConfig(const RunOptions& options);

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

  bool offline() const { return record || wav || hashes || framesDir || report; }
};

void addShowOptions(CLI::App& app, ShowOptions& options);

// Parses the command line. Returns the exit code when the program should end
// here: 0 after --help, 2 after one line on stderr for a bad argument.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace host
