// s3m-inspect: loads a module with the player's own load operation into the
// emulated card and dumps the song it made (see song_dump.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "host/log_options.h"
#include "player/module_player.h"
#include "tools/s3m-inspect/song_dump.h"
#include "tools/s3m-trace/module_machine.h"

namespace {

namespace fs = std::filesystem;
using replaytool::badArguments;
using replaytool::badFile;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loads an S3M module with the player into the emulated card and dumps the song."};
  std::string file;
  std::string dump;
  std::string ultrasnd = "220,1,1,5,5";
  bool noSamples = false;
  std::optional<std::string> portLog;
  app.add_option("FILE", file, "the module file")->required();
  app.add_option("--dump", dump, "folder for the dump (created if need be)")->required();
  app.add_option("--ultrasnd", ultrasnd, "the card configuration, as ULTRASND")
      ->capture_default_str();
  app.add_flag("--no-samples", noSamples, "convert the song without uploading its samples");
  app.add_option("--port-log", portLog, "write every port access of the load to this file");
  host::LogOptions log;
  host::addLogOptions(app, log);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "s3m-inspect: " << e.what() << " (see --help)\n";
    return badArguments;
  }

  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    std::cerr << "s3m-inspect: " << file << ": no such file\n";
    return badFile;
  }
  try {
    replaytool::ModuleMachine module(file, {ultrasnd, portLog, false, host::logConfig(log)});
    const std::uint8_t result = module.load(!noSamples);
    // The logs hold the load, not the dump's reads.
    module.machine().bus().setLog(nullptr);
    module.machine().stopDeviceLog();
    const std::string problem = replaytool::unplayable(result, false);
    // What a failed load left is dumped too; a song of another format is refused.
    if (result != loadOk || problem.empty()) inspect::writeSongDump(dump, result);
    if (!problem.empty()) {
      std::cerr << "s3m-inspect: " << file << ": " << problem << "\n";
      return badFile;
    }
  } catch (const std::exception& e) {
    std::cerr << "s3m-inspect: " << e.what() << "\n";
    return badFile;
  }
  return 0;
}
