// The show's command line. The show itself takes no options; these belong to
// the host that runs it on the emulated PC.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "demo/main_sequence.h"
#include "host/run_options.h"
#include "platform/machine.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
  CLI::App app{"The show, on an emulated PC with VGA and a GF1 sound card."};
  host::RunOptions options;
  host::addRunOptions(app, options);
  CLI11_PARSE(app, argc, argv);

  try {
    platform::Machine machine(host::machineConfig(options));
    pc::MachineBinding binding(machine);
    try {
      demoMain();
    } catch (const platform::ProgramExit& exit) {
      std::cout.flush();
      return exit.code;
    }
  } catch (const std::exception& e) {
    std::cerr << "demo: " << e.what() << '\n';
    return 1;
  }
}
