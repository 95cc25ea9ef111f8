// Options shared by the programs that run the show's code on the emulated PC.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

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

}  // namespace host
