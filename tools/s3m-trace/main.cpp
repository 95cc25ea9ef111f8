// s3m-trace: loads a module, starts the replay and prints the song's state
// tick by tick, right after each tick's card update pass, as CSV.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/log_options.h"
#include "host/show_run.h"
#include "host/stop_signals.h"
#include "player/module_player.h"
#include "player/replay/replay.h"
#include "tools/s3m-trace/frequency_watch.h"
#include "tools/s3m-trace/module_machine.h"

namespace {

namespace fs = std::filesystem;
using replaytool::badArguments;
using replaytool::badFile;

// A billion ticks are more than a song plays in a hundred days.
constexpr long maxTicks = 1000000000;

struct StartArguments {
  std::uint8_t amplification = 255;
  std::uint8_t separation = 36;
  std::uint8_t cardTimer = 1;
};

// "A,P,T", each 0..255.
std::optional<StartArguments> parseStart(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    values.push_back(std::stoi(part));
  }
  if (values.size() != 3 || text.back() == ',') return std::nullopt;
  for (int v : values) {
    if (v > 255) return std::nullopt;
  }
  return StartArguments{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                        static_cast<std::uint8_t>(values[2])};
}

void printHeader(int channels) {
  std::printf("tick,interrupts,order,row,speed,tempo,globalVolume,loopCount");
  for (int c = 0; c < channels; ++c) {
    std::printf(",p%d,f%d,fc%d,v%d,vi%d,pan%d,lv%d", c, c, c, c, c, c, c);
  }
  std::printf("\n");
}

void printTick(long tick, int channels, const replaytool::FrequencyWatch& watch) {
  const ReplayState& r = replayState;
  std::printf("%ld,%u,%u,%u,%u,%u,%u,%u", tick, r.interruptCount, currentOrder(), currentRow(),
              r.speed, r.tempo, r.globalVolume, r.loopCount);
  for (int n = 0; n < channels; ++n) {
    const ChannelState& c = channelState[static_cast<std::size_t>(n)];
    std::printf(",%u,%u,%u,%u,%u,%u,%u", c.period, c.frequency, watch.frequency(n), c.volume,
                c.volumeIndex, c.panSent, c.level);
  }
  std::printf("\n");
}

// Lets the clock run event by event and prints each tick after its card
// update pass, the fifth interrupt after the tick. Throws when no tick comes
// for ten minutes of emulated time (a timer that never runs).
void trace(platform::Machine& machine, long ticks, const replaytool::FrequencyWatch& watch) {
  const platform::Time tickless = host::secondsToTime(host::StallWatch::limitSeconds);
  constexpr std::uint32_t cardUpdateAfter = 5;
  const int channels = processedChannels();
  printHeader(channels);
  long tick = 0;
  long printed = 0;
  std::uint32_t seen = replayState.interruptCount;
  platform::Time lastTick = machine.clock().now();
  while (printed < ticks) {
    const platform::Time now = machine.clock().now();
    if (now - lastTick > tickless) {
      throw std::runtime_error("no tick of the replay in " +
                               std::to_string(static_cast<int>(host::StallWatch::limitSeconds)) +
                               " s of emulated time; stopped there");
    }
    machine.waitUntil(
        std::max(machine.clock().nextEventTime(now + platform::psPerSecond), now + 1));
    if (replayState.interruptCount == seen) continue;
    seen = replayState.interruptCount;
    if (replayState.interruptsSinceTick == 0) {
      ++tick;
      lastTick = machine.clock().now();
    }
    if (replayState.interruptsSinceTick == cardUpdateAfter && tick > printed) {
      printTick(tick, channels, watch);
      printed = tick;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays an S3M module through the replay in emulated time and prints every tick."};
  std::string file;
  long ticks = 0;
  std::string ultrasnd = "220,1,1,5,5";
  std::string start = "255,36,1";
  std::optional<std::string> portLog;
  app.add_option("FILE", file, "the module file")->required();
  app.add_option("--ticks", ticks, "ticks to trace")->required()->check(CLI::Range(1L, maxTicks));
  app.add_option("--ultrasnd", ultrasnd, "the card configuration, as ULTRASND")
      ->capture_default_str();
  app.add_option("--start", start, "amplification, pan separation, card timer (startPlayback)")
      ->capture_default_str();
  app.add_option("--port-log", portLog, "write every port access to this file");
  host::LogOptions log;
  host::addLogOptions(app, log);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "s3m-trace: " << e.what() << " (see --help)\n";
    return badArguments;
  }
  const std::optional<StartArguments> arguments = parseStart(start);
  if (!arguments) {
    std::cerr << "s3m-trace: --start takes three numbers 0..255, as A,P,T\n";
    return badArguments;
  }
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    std::cerr << "s3m-trace: " << file << ": no such file\n";
    return badFile;
  }
  host::StopSignals signals;
  try {
    replaytool::ModuleMachine module(file, {ultrasnd, portLog, false, host::logConfig(log)});
    const host::StopSignals::Attachment attached(signals, module.machine());
    host::noteMissingCard("s3m-trace", module.machine());
    if (const std::string problem = replaytool::unplayable(module.load()); !problem.empty()) {
      std::cerr << "s3m-trace: " << file << ": " << problem << "\n";
      return badFile;
    }
    const replaytool::FrequencyWatch watch(module.machine());
    startPlayback(arguments->amplification, arguments->separation, arguments->cardTimer);
    trace(module.machine(), ticks, watch);
  } catch (const platform::MachineStopped&) {
    // A signal: the lines printed so far stand.
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << "s3m-trace: " << e.what() << "\n";
    return badFile;
  }
  if (const auto signal = signals.signal()) {
    std::fflush(stdout);
    std::cerr << "s3m-trace: " << host::StopSignals::describe(*signal) << "\n";
    return *signals.exitCode();
  }
  return 0;
}
