// The command line of the programs that run the show's code on the emulated
// PC, and of the show itself.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>

#include "host/show_options.h"
#include "platform/machine.h"

namespace host {

// The largest drive C: an option may ask for, in MiB.
constexpr std::uint64_t maxDriveCMiB = 1 << 20;

// Accepts a number above `low` (or from `low` on) up to `high`; its message
// says so in words a user reads at once.
CLI::Validator numberInRange(double low, bool lowIncluded, double high);

void addRunOptions(CLI::App& app, RunOptions& options);

// The machine for an emulated-time run: the data folder as the current
// directory, ULTRASND from the option, else the host's, else the card's own.
platform::Machine::Config machineConfig(const RunOptions& options);

void addShowOptions(CLI::App& app, ShowOptions& options);

}  // namespace host
