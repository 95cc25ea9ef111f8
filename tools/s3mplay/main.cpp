// s3mplay: plays S3M modules through the emulated card, one after another,
// live on the host's sound device, or renders each into a WAV file in
// emulated time.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/input_file.h"
#include "host/log_options.h"
#include "host/run_options.h"
#include "host/show_run.h"
#include "host/standard_descriptors.h"
#include "host/standard_input.h"
#include "host/stop_signals.h"
#include "tools/s3m-trace/module_machine.h"
#include "tools/s3mplay/live_play.h"
#include "tools/s3mplay/terminal_keys.h"
#include "tools/s3mplay/wav_render.h"

namespace {

namespace fs = std::filesystem;
using replaytool::badFile;

// Both bounds are themselves allowed; parseRate checks them, and the help and the error message
// quote them.
constexpr int lowestRateHz = 8000;
constexpr int highestRateHz = 192000;
// The limit in either direction: 40 dB is a factor of 100, -40 dB a factor of 0.01.
constexpr double largestGainDb = 40;

// The command line as parsed, with two fields that main fills in afterwards: rateGiven from the
// option's count and rateHz from the text in rate. Both must be set before the options are checked
// against each other or a render starts.
struct Options {
  std::vector<std::string> files;
  std::optional<std::string> wav;
  std::optional<std::string> wavDir;
  std::string rate = "44100";  // the fixed interface: "card" for the card's own
  bool rateGiven = false;
  std::optional<int> rateHz;  // from rate; nullopt: the card's own
  std::optional<double> seconds;
  std::string ultrasnd = "220,1,1,5,5";
  std::optional<std::string> portLog;
  host::LogOptions log;
  double gainDb = 0;
  bool rawSum = false;

  replaytool::MachineOptions machine(bool realTime) const {
    // The values are matched by position, so they must follow the order of the members in
    // MachineOptions. A render runs in emulated time and mixes on a thread of its own; live play
    // does the reverse. The gain turns from decibels into a factor: 0 dB gives 1, 20 dB gives 10
    // and -20 dB gives 0.1.
    return {ultrasnd,  portLog,
            realTime,  host::logConfig(log),
            !realTime, platform::Gf1Sound{rawSum, std::pow(10.0, gainDb / 20)}};
  }
};

// The WAV rate of --rate into rateHz (nullopt: the card's own); false when
// the text is neither "card" nor a rate in range.
bool parseRate(const std::string& text, std::optional<int>& rateHz) {
  // Cleared first, so "card" and a refused text both leave it empty; only the return value tells
  // them apart.
  rateHz.reset();
  if (text == "card") return true;
  std::size_t used = 0;
  int hz = 0;
  try {
    // Throws both for a text without a leading number and for one too large for an int; either way
    // the rate is refused.
    hz = std::stoi(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  // stoi stops quietly at the first character that is no digit: "44100Hz" gives 44100 with 5 of 7
  // characters used, and is refused here.
  if (used != text.size() || hz < lowestRateHz || hz > highestRateHz) return false;
  rateHz = hz;
  return true;
}

// Where each file's WAV goes, or a reason why the options do not fit.
std::string wavTargets(const Options& o, std::vector<fs::path>& targets) {
  // The first conflict found is the one reported. Targets are added only after these option
  // checks, in the order of the files, because renderAll pairs the two lists by index. For live
  // play the list stays empty.
  if (o.wav && o.wavDir) return "--wav and --wav-dir exclude each other";
  if (o.wav && o.files.size() > 1) return "--wav takes one file; --wav-dir takes several";
  if (o.portLog && o.files.size() > 1) return "--port-log takes one file";
  if (o.log.file && o.files.size() > 1) return "--log-file takes one file";
  if (std::count(o.files.begin(), o.files.end(), "-") > 1) {
    return "standard input (-) can be read only once";
  }
  if (o.wavDir && std::count(o.files.begin(), o.files.end(), "-") != 0) {
    return "standard input (-) has no name for --wav-dir; use --wav";
  }
  // Asks whether the option was given, not what the rate is, since the rate holds its default even
  // when nobody asked for one.
  if (o.rateGiven && !o.wav && !o.wavDir) {
    return "--rate is for a WAV render (--wav or --wav-dir)";
  }
  if (o.wav && host::isStandardStream(*o.wav) && ::isatty(STDOUT_FILENO)) {
    return "will not write a WAV to a terminal; redirect standard output or name a file";
  }
  if (o.wav) targets.push_back(*o.wav);
  if (!o.wavDir) return {};
  std::map<fs::path, std::string> taken;
  for (const std::string& file : o.files) {
    // Only the last extension is replaced: song.v2.s3m becomes song.v2.wav.
    const fs::path target = fs::path(*o.wavDir) / fs::path(file).stem().concat(".wav");
    // Files of the same stem from different folders meet here: a/song.s3m and b/song.s3m both lead
    // to song.wav in the one directory. emplace keeps the earlier entry, so at->second names the
    // file that claimed the target first. The same file listed twice is refused too.
    if (const auto [at, fresh] = taken.emplace(target, file); !fresh) {
      return at->second + " and " + file + " would both write " + target.string();
    }
    targets.push_back(target);
  }
  return {};
}

// The module's file: FILE, or for "-" a copy of standard input.
class ModuleFile {
 public:
  explicit ModuleFile(const std::string& file) : file_(file) {
    // The copy belongs to this object, so the object is kept alive while a machine is built from
    // its path.
    if (host::isStandardStream(file)) copy_.emplace();
  }
  fs::path path() const { return copy_ ? copy_->path() : fs::path(file_); }

 private:
  std::string file_;
  std::optional<host::StandardInputCopy> copy_;
};

// Loads the file; prints why it cannot be played, or true when it can.
bool loadPlayable(const std::string& file, replaytool::ModuleMachine& module) {
  std::string problem;
  try {
    // Orders are required by default here, so a module that loads but has an empty order list is
    // reported as unplayable.
    problem = replaytool::unplayable(module.load());
  } catch (const replaytool::BadPackedModule& e) {
    // The message already begins with the module's path, so the file is not named again as it is
    // below.
    std::cerr << "s3mplay: " << e.what() << "\n";
    return false;
  }
  if (problem.empty()) return true;
  std::cerr << "s3mplay: " << file << ": " << problem << "\n";
  return false;
}

bool exists(const std::string& file) {
  // Standard input has no file to check and passes. For the others this comes before a machine is
  // built: a failing copy in the ModuleMachine constructor would throw past the file loops to main
  // and drop the files still to come.
  const auto notRegular = host::isStandardStream(file) ? std::nullopt : host::notARegularFile(file);
  if (!notRegular) return true;
  std::cerr << "s3mplay: " << file << ": " << *notRegular << '\n';
  return false;
}

// Renders every file into its target; returns the exit code: 1 when any
// could not be, 128 + the signal when one cut the renders short.
int renderAll(const Options& o, const std::vector<fs::path>& targets) {
  host::StopSignals signals;
  if (o.wavDir) fs::create_directories(*o.wavDir);
  bool allRendered = true;
  // A signal keeps the next file from starting; a failure of one file only clears allRendered, and
  // the loop goes on.
  for (std::size_t i = 0; i < o.files.size() && !signals.signal(); ++i) {
    const std::string& file = o.files[i];
    if (!exists(file)) {
      allRendered = false;
      continue;
    }
    const ModuleFile moduleFile(file);
    replaytool::ModuleMachine module(moduleFile.path(), o.machine(false));
    // Declared after the module, so it is destroyed before the machine it is attached to. A new
    // machine is made for each file, and each needs its own attachment.
    const host::StopSignals::Attachment attached(signals, module.machine());
    host::noteMissingCard("s3mplay", module.machine());
    try {
      if (!loadPlayable(file, module)) {
        allRendered = false;
        continue;
      }
      // Read only after the load, because the card's rate follows the song's channel count: 617400
      // / 14 voices is 44100 Hz. It is printed when no fixed rate was asked for.
      const double cardRate = module.machine().gf1().outputRateHz();
      const double rendered =
          replaytool::renderWav(module.machine(), targets[i], o.seconds, o.rateHz);
      // With the WAV on standard output, its line goes to standard error.
      const bool streamed = host::isStandardStream(targets[i].string());
      std::fprintf(streamed ? stderr : stdout, "%s: %.2f s at %.0f Hz\n",
                   streamed ? "standard output" : targets[i].c_str(), rendered,
                   o.rateHz ? static_cast<double>(*o.rateHz) : cardRate);
    } catch (const replaytool::StalledSong& e) {
      // renderWav finishes the WAV before it throws this, so the file still holds the sound up to
      // the stall, though the exit code reports a failure.
      std::cerr << "s3mplay: " << file << ": " << e.what() << "\n";
      allRendered = false;
    } catch (const platform::MachineStopped&) {
      // A signal came during the load: nothing of this file is written.
    }
  }
  // A signal decides the exit code even when an earlier file has failed.
  if (const auto signal = signals.signal()) {
    // Flushed so that the lines of the finished files come out ahead of the message on standard
    // error.
    std::fflush(stdout);
    std::cerr << "s3mplay: " << host::StopSignals::describe(*signal)
              << "; the WAV holds what was made\n";
    return *signals.exitCode();
  }
  return allRendered ? 0 : badFile;
}

// Plays every file live until q; false when any could not be played. A
// signal that asks the program to end ends it by that signal, afterwards.
bool playAll(const Options& o) {
  bool allPlayed = true;
  int signal = 0;
  {
    // One object serves all the files, since only one may exist at a time. The block ends its life
    // before endBySignal is called, so the terminal and the old signal handlers are back by then;
    // the signal's number is copied out while the object still exists.
    replaytool::TerminalKeys keys;
    for (const std::string& file : o.files) {
      if (!exists(file)) {
        allPlayed = false;
        continue;
      }
      const ModuleFile moduleFile(file);
      replaytool::ModuleMachine module(moduleFile.path(), o.machine(true));
      host::noteMissingCard("s3mplay", module.machine());
      // The load is handed over as a callback because playLive must first start the clock that the
      // sample upload depends on.
      const auto end = replaytool::playLive(
          module.machine(), [&] { return loadPlayable(file, module); }, o.seconds, keys);
      // An unplayable file does not stop the list. Quitting does, and the files not reached do not
      // count as failures.
      if (end == replaytool::LiveEnd::notPlayable) allPlayed = false;
      if (end == replaytool::LiveEnd::quit) break;
    }
    signal = keys.endSignal();
  }
  // Does not return when there was a signal, so the result below is only for a run that ended by
  // itself or by q.
  if (signal != 0) replaytool::TerminalKeys::endBySignal(signal);
  return allPlayed;
}

}  // namespace

int main(int argc, char** argv) {
  host::reserveStandardDescriptors();
  CLI::App app{
      "Plays S3M modules through the emulated sound card, one after another, or renders each "
      "into a WAV file.",
      "s3mplay"};
  app.footer(
      "Without --wav or --wav-dir the files play live on the sound device (without one, "
      "silently on the host's clock) with a status line: name, order, row, channel levels.\n"
      "Live keys (from a terminal): left and right arrows seek back and on by one order, "
      "space pauses and resumes, n goes on to the next file, q quits.\n"
      "WAV files are 16-bit stereo; without --seconds a render ends where the song wraps.\n"
      "FILE - reads the module from standard input; --wav - writes the WAV to standard "
      "output, its header sized for a stream (as from a pipe).");
  Options o;
  app.add_option("FILE", o.files, "the module files, played in this order (- standard input)")
      ->required();
  app.add_option("--wav", o.wav, "render the one FILE into this WAV file instead of playing")
      ->type_name("FILE");
  app.add_option("--wav-dir", o.wavDir,
                 "render each FILE into NAME.wav in DIR, made if need be, instead of playing")
      ->type_name("DIR");
  const std::string rateHelp = "the WAV's rate, " + std::to_string(lowestRateHz) + " to " +
                               std::to_string(highestRateHz) +
                               " Hz, resampled from the card's rate (libsoxr, high quality); "
                               "\"card\" keeps the card's own (617400 / voices Hz), which "
                               "follows the song's channel count";
  // The option is kept so that its count can tell, after parsing, a rate that was typed from the
  // default.
  auto* rate = app.add_option("--rate", o.rate, rateHelp + " (44100)")->type_name("HZ|card");
  app.add_option("--seconds", o.seconds,
                 "seconds to play of each file (default: until the song wraps)")
      ->type_name("SECONDS")
      ->check(host::numberInRange(0, false, host::maxOptionSeconds));
  app.add_option("--ultrasnd", o.ultrasnd, "the card configuration, as ULTRASND (220,1,1,5,5)")
      ->type_name("VALUE");
  app.add_option("--port-log", o.portLog, "write every port access to FILE (with one module)")
      ->type_name("FILE");
  app.add_option("--gain", o.gainDb,
                 "scale the card's sum by this many dB before it saturates, for songs that "
                 "clip (not the hardware's: the card has no such control)")
      ->type_name("DB")
      ->capture_default_str()
      ->check(CLI::Range(-largestGainDb, largestGainDb).description(""));
  app.add_flag("--raw-sum", o.rawSum,
               "the chip's own sum, without the line output's DC-blocking filter (for "
               "comparisons)");
  host::addLogOptions(app, o.log);
  // A code returned here ends the program before any option is used.
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;
  o.rateGiven = rate->count() > 0;
  std::vector<fs::path> targets;
  std::string problem;
  if (!parseRate(o.rate, o.rateHz)) {
    problem = "--rate: " + o.rate + " is neither \"card\" nor a whole number of hertz from " +
              std::to_string(lowestRateHz) + " to " + std::to_string(highestRateHz);
  } else {
    // Runs only with a valid rate, so a bad rate is reported ahead of any conflict between the
    // options.
    problem = wavTargets(o, targets);
  }
  if (!problem.empty()) return host::usageError(app, problem);
  try {
    if (o.wav || o.wavDir) return renderAll(o, targets);
    return playAll(o) ? 0 : badFile;
  } catch (const std::exception& e) {
    // What the file loops do not catch ends the whole run here, for example a port log that cannot
    // be written or a WAV directory that cannot be made.
    std::cerr << "s3mplay: " << e.what() << "\n";
    return badFile;
  }
}
