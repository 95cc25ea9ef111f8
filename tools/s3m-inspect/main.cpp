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
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "player/module_player.h"
#include "tools/s3m-inspect/song_dump.h"

namespace {

namespace fs = std::filesystem;

constexpr int badArguments = 2;
constexpr int badFile = 1;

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
    // CallForHelp derives from ParseError and so has to be caught first, or --help would count as
    // a bad argument.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "s3m-inspect: " << e.what() << " (see --help)\n";
    return badArguments;
  }

  std::error_code error;
  // False for a folder as well as for a missing file; with the error code passed it does not
  // throw, which matters outside the try block below.
  if (!fs::is_regular_file(file, error)) {
    std::cerr << "s3m-inspect: " << file << ": no such file\n";
    return badFile;
  }
  try {
    // The module goes in under a plain DOS name, in a folder of its own.
    platform::TemporaryFolder folder;
    fs::copy_file(file, folder.path() / "module.s3m");
    platform::Machine::Config config;
    config.dos.dataDir = folder.path();
    config.dos.ultrasnd = ultrasnd;
    config.portLogPath = portLog;
    config.log = host::logConfig(log);
    platform::Machine machine(config);
    pc::MachineBinding binding(machine);

    // The card's settings are read back through the emulated PC, so this needs the binding in
    // place, and it has to precede the load, which uses the card.
    setCardIrq(ultrasndIrq());
    setCardDma(ultrasndDma());
    setCardPort(ultrasndPort());
    const std::uint8_t result =
        noSamples ? loadModuleNoSamples("module.s3m", 0, 1) : loadModule("module.s3m", 0, 1);
    // The logs hold the load, not the dump's reads.
    machine.bus().setLog(nullptr);
    machine.stopDeviceLog();
    // Written for a failed load too, with its result, and before freeModule, while what the load
    // made is still there.
    inspect::writeSongDump(dump, result);
    if (result != loadOk) {
      std::cerr << "s3m-inspect: " << file << ": " << loadResultText(result) << " (load result "
                << int{result} << ")\n";
      // Both ways out free the module while the machine and its binding still exist; they are
      // destroyed at the end of this block.
      freeModule();
      return badFile;
    }
    freeModule();
  } catch (const std::exception& e) {
    std::cerr << "s3m-inspect: " << e.what() << "\n";
    return badFile;
  }
  return 0;
}
