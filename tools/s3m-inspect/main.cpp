// s3m-inspect: loads a module with the player's own load operation into the
// emulated card and dumps the song it made (see song_dump.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "host/command_line.h"
#include "host/log_options.h"
#include "host/standard_input.h"
#include "player/module_player.h"
#include "tools/s3m-inspect/song_dump.h"
#include "tools/s3m-trace/module_machine.h"

namespace {

namespace fs = std::filesystem;
using replaytool::badFile;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Loads an S3M module with the player into the emulated card and dumps the song.",
               "s3m-inspect"};
  std::string file;
  std::string dump;
  std::string ultrasnd = "220,1,1,5,5";
  bool noSamples = false;
  std::optional<std::string> portLog;
  app.add_option("FILE", file, "the module file (- reads standard input)")->required();
  app.add_option("--dump", dump, "folder for the dump, made if need be")
      ->required()
      ->type_name("DIR");
  app.add_option("--ultrasnd", ultrasnd, "the card configuration, as ULTRASND (220,1,1,5,5)")
      ->type_name("VALUE");
  app.add_flag("--no-samples", noSamples, "convert the song without uploading its samples");
  app.add_option("--port-log", portLog, "write every port access of the load to FILE")
      ->type_name("FILE");
  host::LogOptions log;
  host::addLogOptions(app, log);
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;

  std::error_code error;
  if (!host::isStandardStream(file) && !fs::is_regular_file(file, error)) {
    std::cerr << "s3m-inspect: " << file << ": no such file\n";
    return badFile;
  }
  try {
    std::optional<host::StandardInputCopy> standardInput;
    if (host::isStandardStream(file)) standardInput.emplace();
    const fs::path module = standardInput ? standardInput->path() : fs::path(file);
    replaytool::ModuleMachine machine(module, {ultrasnd, portLog, false, host::logConfig(log)});
    const std::uint8_t result = machine.load(!noSamples);
    // The logs hold the load, not the dump's reads.
    machine.machine().bus().setLog(nullptr);
    machine.machine().stopDeviceLog();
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
