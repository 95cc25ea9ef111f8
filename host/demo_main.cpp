// The show's command line. The show itself takes no options; these belong to
// the host that runs it on the emulated PC: in a window with sound, or in
// emulated time into files.
#include <CLI/CLI.hpp>

#include "demo/main_sequence.h"
#include "host/live_run.h"
#include "host/offline_run.h"
#include "host/run_options.h"
#include "player/replay/replay_state.h"

int main(int argc, char** argv) {
  CLI::App app{"The show, on an emulated PC with VGA and a GF1 sound card.", "demo"};
  host::ShowOptions options;
  host::addShowOptions(app, options);
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;

  const host::Program program = [] { demoMain(); };
  if (!options.offline()) return host::runLive(options, program);
  const host::PositionQuery position = [] {
    return host::ShowPosition{currentOrder(), currentRow()};
  };
  return host::runOffline(options, program, position);
}
