// s3m-inspect: loads a module with the player's own load operation into the
// emulated card and prints a summary of the song it made, with its length as
// the replay plays it (see song_summary.h), or dumps it (see song_dump.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "host/command_line.h"
#include "host/input_file.h"
#include "host/log_options.h"
#include "host/standard_descriptors.h"
#include "host/standard_input.h"
#include "player/module_player.h"
#include "tools/s3m-inspect/song_dump.h"
#include "tools/s3m-inspect/song_summary.h"
#include "tools/s3m-trace/module_machine.h"

namespace {

namespace fs = std::filesystem;
using replaytool::badFile;

}  // namespace

int main(int argc, char** argv) {
  host::reserveStandardDescriptors();
  CLI::App app{
      "Loads an S3M module with the player into the emulated card and prints what it made: "
      "title, tracker, channels, orders, patterns, samples and the song's length as the replay "
      "plays it.",
      "s3m-inspect"};
  app.footer(
      "--dump DIR writes the loaded song instead: result.json (load result, module bytes, card "
      "memory used), header.json (the song header), patterns/NNN.bin (each pattern's packed "
      "bytes), instruments.bin (the instrument records) and card.bin (card memory after the "
      "upload).");
  std::string file;
  // Stays empty without --dump, which is how the code below tells a dump from a summary.
  std::optional<std::string> dump;
  bool json = false;
  std::string ultrasnd = "220,1,1,5,5";
  bool noSamples = false;
  std::optional<std::string> portLog;
  app.add_option("FILE", file, "the module file (- reads standard input)")->required();
  auto* dumpOption =
      app.add_option("--dump", dump, "dump the loaded song into DIR, made if need be (below)")
          ->type_name("DIR")
          ->check(host::notStandardStream("the dump is a folder"))
          ->check([](const std::string& folder) {
            // An empty name would put the dump's files in the current folder.
            return folder.empty() ? std::string("--dump needs a folder name") : std::string();
          });
  // JSON is a form of the summary, which --dump does not print, so the two together are refused.
  app.add_flag("--json", json, "print the summary as JSON")->excludes(dumpOption);
  app.add_option("--ultrasnd", ultrasnd, "the card configuration, as ULTRASND (220,1,1,5,5)")
      ->type_name("VALUE");
  app.add_flag("--no-samples", noSamples, "convert the song without uploading its samples");
  app.add_option("--port-log", portLog, "write every port access of the load to FILE")
      ->type_name("FILE");
  host::LogOptions log;
  host::addLogOptions(app, log);
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;

  // Only a named file is checked here, before the machine is set up; standard input goes through
  // its copy below.
  const auto notRegular = host::isStandardStream(file) ? std::nullopt : host::notARegularFile(file);
  if (notRegular) {
    std::cerr << "s3m-inspect: " << file << ": " << *notRegular << '\n';
    return badFile;
  }
  try {
    // Declared ahead of the machine so that the copy lives until the end of the block: the machine
    // gets its path, and summarizeSong opens the same path again for the header, which a pipe
    // could not give twice.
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
    if (dump && (result != loadOk || problem.empty())) inspect::writeSongDump(*dump, result);
    // This comes after the dump, so a failed load leaves its files in DIR and still ends with
    // badFile.
    if (!problem.empty()) {
      std::cerr << "s3m-inspect: " << file << ": " << problem << "\n";
      return badFile;
    }
    // A dump takes the place of the summary, so the song is not played for its length then.
    if (!dump) {
      // This plays the song in emulated time, so it comes after the logs were stopped; they would
      // otherwise hold the replay's accesses as well as the load's.
      const std::optional<double> seconds = inspect::replayLength(machine.machine());
      // The path is for reading the header, the name for showing: for standard input the path is
      // that of the copy, which would mean nothing to the user.
      const inspect::SongSummary summary = inspect::summarizeSong(
          module, host::isStandardStream(file) ? "standard input" : file, seconds);
      // summaryText ends its last line itself, while dump(2), JSON indented by two spaces, does
      // not.
      std::cout << (json ? inspect::summaryJson(summary).dump(2) + "\n"
                         : inspect::summaryText(summary));
    }
  } catch (const std::exception& e) {
    std::cerr << "s3m-inspect: " << e.what() << "\n";
    return badFile;
  }
  return 0;
}
