// The show's command line. The show itself takes no options; these belong to
// the host that runs it on the emulated PC: in a window with sound, or in
// emulated time into files.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "demo/main_sequence.h"
#include "host/command_line.h"
#include "host/data_search.h"
#include "host/live_run.h"
#include "host/offline_run.h"
#include "host/run_options.h"
#include "host/show_report.h"
#include "host/standard_descriptors.h"
#include "host/stop_signals.h"
#include "player/replay/queries.h"

int main(int argc, char** argv) {
  host::reserveStandardDescriptors();
  CLI::App app{"The show, on an emulated PC with VGA and a GF1 sound card.", "demo"};
  host::ShowOptions options;
  host::addShowOptions(app, options);
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;
  options.run.dataFiles.assign(dataFileNames.begin(), dataFileNames.end());
  if (app.count("--data") == 0) {
    options.run.dataDir =
        host::findDataFolder(host::dataFolderCandidates(host::runningProgramDir()),
                             options.run.dataFiles)
            .string();
  }

  if (!options.offline()) return host::runLive(options, [] { demoMain(); });
  const host::PositionQuery position = [] {
    return host::ShowPosition{currentOrder(), currentRow()};
  };
  if (!options.report)
    return host::runOffline(
        options, [] { demoMain(); }, position);

  const host::Program reported = [] {
    showReportStart();
    demoMain();
  };
  const int code = host::runOffline(options, reported, position, [](const platform::Frame& frame) {
    showReportFrame(frame.pixels, frame.dac);
  });
  // The show's text ended its own line (ShowText). A reader that went away
  // (| head) is said, not a silent end by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  std::cout << showReportText() << std::flush;
  if (!std::cout) {
    std::cerr << "demo: standard output closed (broken pipe); the report is cut short\n";
    return code == 0 ? host::brokenPipeExitCode : code;
  }
  return code;
}
