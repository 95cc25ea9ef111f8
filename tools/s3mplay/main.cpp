// s3mplay: plays an S3M module through the emulated card, live on the host's
// sound device, or renders it into a WAV file in emulated time.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "player/module_player.h"
#include "player/song.h"
#include "tools/s3m-trace/module_machine.h"
#include "tools/s3mplay/live_play.h"
#include "tools/s3mplay/wav_render.h"

namespace {

namespace fs = std::filesystem;
using replaytool::badArguments;
using replaytool::badFile;

bool loadFailed(const std::string& file, std::uint8_t result) {
  if (result != loadOk) {
    std::cerr << "s3mplay: " << file << ": " << loadResultText(result) << " (load result "
              << int{result} << ")\n";
    return true;
  }
  if (song.formatKind != formatS3m) {
    std::cerr << "s3mplay: " << file << ": not an S3M module, nothing to play\n";
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays an S3M module through the emulated sound card, or renders it to a WAV file."};
  std::string file;
  std::optional<std::string> wav;
  std::optional<double> seconds;
  std::string ultrasnd = "220,1,1,5,5";
  std::optional<std::string> portLog;
  app.add_option("FILE", file, "the module file")->required();
  app.add_option("--wav", wav, "render into this 16-bit stereo WAV file instead of playing");
  app.add_option("--seconds", seconds, "seconds to play (default: until the song wraps)")
      ->check(CLI::PositiveNumber);
  app.add_option("--ultrasnd", ultrasnd, "the card configuration, as ULTRASND")
      ->capture_default_str();
  app.add_option("--port-log", portLog, "write every port access to this file");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "s3mplay: " << e.what() << " (see --help)\n";
    return badArguments;
  }
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    std::cerr << "s3mplay: " << file << ": no such file\n";
    return badFile;
  }
  try {
    if (wav) {
      replaytool::ModuleMachine module(file, {ultrasnd, portLog, false});
      if (loadFailed(file, module.load())) return badFile;
      const double rendered = replaytool::renderWav(module.machine(), *wav, seconds);
      std::printf("%s: %.2f s at %.0f Hz\n", wav->c_str(), rendered,
                  module.machine().gf1().outputRateHz());
      return 0;
    }
    replaytool::ModuleMachine module(file, {ultrasnd, portLog, true});
    const bool played = replaytool::playLive(
        module.machine(), [&] { return !loadFailed(file, module.load()); }, seconds);
    if (!played) return badFile;
  } catch (const std::exception& e) {
    std::cerr << "s3mplay: " << e.what() << "\n";
    return badFile;
  }
  return 0;
}
