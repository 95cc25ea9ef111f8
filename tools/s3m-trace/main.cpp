// s3m-trace: loads a module, starts the replay and prints the song's state
// tick by tick, right after each tick's card update pass, as CSV: to the
// song's end, or for as many ticks or rows as asked.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/input_file.h"
#include "host/log_options.h"
#include "host/show_run.h"
#include "host/standard_descriptors.h"
#include "host/standard_input.h"
#include "host/stop_signals.h"
#include "player/module_player.h"
#include "player/replay/player_operations.h"
#include "player/replay/replay.h"
#include "tools/s3m-trace/frequency_watch.h"
#include "tools/s3m-trace/module_machine.h"

namespace {

namespace fs = std::filesystem;
using replaytool::badFile;

// A billion ticks are more than a song plays in a hundred days.
constexpr long maxTicks = 1000000000;

// How far to trace: a number of ticks, of rows, or (neither) to the song's
// end, where it wraps or jumps back (its loop count leaves 0).
struct Length {
  // 0 means not asked for. The options accept only 1 and up and exclude each other, so at most one
  // of the two fields is set.
  long ticks = 0;
  long rows = 0;
};

// What startPlayback takes, in its order. The defaults equal the text "255,36,1" that --start
// falls back to.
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
    // Digits only, so signs and spaces are refused, and at most three of them, so stoi cannot
    // overflow. A value such as 999 gets through here and is caught by the range check below.
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    values.push_back(std::stoi(part));
  }
  // getline gives no empty part after a closing comma, so "255,36,1," would pass as three values
  // without the second test. An empty text has no values and returns before back() is reached.
  if (values.size() != 3 || text.back() == ',') return std::nullopt;
  for (int v : values) {
    if (v > 255) return std::nullopt;
  }
  return StartArguments{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                        static_cast<std::uint8_t>(values[2])};
}

// The columns must stay in the order printTick writes them.
void printHeader(int channels) {
  std::printf("tick,interrupts,order,row,speed,tempo,globalVolume,loopCount");
  for (int c = 0; c < channels; ++c) {
    std::printf(",p%d,f%d,fc%d,v%d,vi%d,pan%d,lv%d", c, c, c, c, c, c, c);
  }
  std::printf("\n");
}

// Channel n is shown with card voice n: fc is what the watch saw written to that voice, beside the
// frequency the replay itself keeps.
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
void trace(platform::Machine& machine, const Length& length,
           const replaytool::FrequencyWatch& watch) {
  const platform::Time tickless = host::secondsToTime(host::StallWatch::limitSeconds);
  constexpr std::uint32_t cardUpdateAfter = 5;
  // Read once, so that every line has as many columns as the header.
  const int channels = processedChannels();
  printHeader(channels);
  long tick = 0;
  long printed = 0;
  long rows = 0;
  // The position is taken before the first tick, so a row counts as new only once the replay has
  // moved away from here.
  std::uint8_t lastRow = currentRow();
  std::uint8_t lastOrder = currentOrder();
  std::uint32_t seen = replayState.interruptCount;
  platform::Time lastTick = machine.clock().now();
  for (;;) {
    // Tested before waiting, so the clock does not run on once the last line asked for is out.
    if (length.ticks != 0 && printed >= length.ticks) return;
    const platform::Time now = machine.clock().now();
    // Measured from the last tick, not the last interrupt: interrupts that bring no tick do not
    // put off the error.
    if (now - lastTick > tickless) {
      throw std::runtime_error("no tick of the replay in " +
                               std::to_string(static_cast<int>(host::StallWatch::limitSeconds)) +
                               " s of emulated time; stopped there");
    }
    // Waiting at most one emulated second brings the loop back to the check above even when
    // nothing happens.
    machine.waitForNextEvent(now + platform::psPerSecond, platform::psPerSecond);
    // Many events are no timer interrupt. Without this test, each event that came while
    // interruptsSinceTick stood at 0 would count as another tick.
    if (replayState.interruptCount == seen) continue;
    seen = replayState.interruptCount;
    if (replayState.interruptsSinceTick == 0) {
      ++tick;
      lastTick = machine.clock().now();
    }
    // Before the first tick both counters are 0, so interrupts that come ahead of it print
    // nothing.
    if (replayState.interruptsSinceTick == cardUpdateAfter && tick > printed) {
      // Leaves before printing, so the tick that wrapped or jumped back is not in the output. With
      // --ticks or --rows the trace goes on past that point.
      if (length.ticks == 0 && length.rows == 0 && loopCount() != 0) return;
      if (currentRow() != lastRow || currentOrder() != lastOrder) {
        lastRow = currentRow();
        lastOrder = currentOrder();
        // Counts the rows left behind, and returns before the new row's first tick is printed.
        // With --rows 2 the first change makes rows 1 and goes on, and the second makes it 2 and
        // ends the trace after two full rows.
        if (length.rows != 0 && ++rows >= length.rows) return;
      }
      printTick(tick, channels, watch);
      printed = tick;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  host::reserveStandardDescriptors();
  CLI::App app{"Plays an S3M module through the replay in emulated time and prints every tick.",
               "s3m-trace"};
  std::string file;
  Length length;
  std::string ultrasnd = "220,1,1,5,5";
  std::string start = "255,36,1";
  std::optional<std::string> portLog;
  app.add_option("FILE", file, "the module file (- reads standard input)")
      ->required()
      ->type_name("FILE");
  auto* ticks = app.add_option("--ticks", length.ticks, "trace N ticks")
                    ->type_name("N")
                    ->check(host::wholeNumberIn(1, maxTicks));
  app.add_option("--rows", length.rows, "trace the ticks of N rows")
      ->type_name("N")
      ->check(host::wholeNumberIn(1, maxTicks))
      ->excludes(ticks);
  app.add_option("--ultrasnd", ultrasnd, "the card configuration, as ULTRASND (220,1,1,5,5)")
      ->type_name("VALUE");
  app.add_option("--start", start,
                 "amplification, pan separation, card timer, as startPlayback takes them "
                 "(255,36,1)")
      ->type_name("A,P,T");
  app.add_option("--port-log", portLog, "write every port access to FILE")->type_name("FILE");
  host::LogOptions log;
  host::addLogOptions(app, log);
  app.footer(
      "Without --ticks or --rows the trace runs to the song's end: the last tick before it "
      "wraps or jumps back.\n"
      "Output: CSV, a header line, then one line per tick, taken right after that tick's card "
      "update pass:\n"
      "  tick          the song's ticks, counted from 1 (the first tick after the start)\n"
      "  interrupts    the timer interrupts the replay has taken\n"
      "  order, row    the order position and the row playing\n"
      "  speed, tempo  ticks a row, and the tempo in BPM\n"
      "  globalVolume  the song's global volume, 0 to 64\n"
      "  loopCount     how often the song has wrapped or jumped back\n"
      "and for each channel c the song uses, c from 0:\n"
      "  pC    the channel's period\n"
      "  fC    the frequency the replay computed for the channel's voice\n"
      "  fcC   the voice's frequency register on the card as last written (0 before any)\n"
      "  vC    the channel's volume, 0 to 64\n"
      "  viC   the channel's index into the volume table, 0 to 256\n"
      "  panC  the pan position last sent to the card, 0 to 15\n"
      "  lvC   the channel's level, as the show reads it (0 to 64)\n"
      "All values are decimal.");
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;
  // Checked before the module is touched, so a wrong --start is reported as a usage error.
  const std::optional<StartArguments> arguments = parseStart(start);
  if (!arguments) return host::usageError(app, "--start takes three numbers 0..255, as A,P,T");
  const auto notRegular = host::isStandardStream(file) ? std::nullopt : host::notARegularFile(file);
  if (notRegular) {
    std::cerr << "s3m-trace: " << file << ": " << *notRegular << '\n';
    return badFile;
  }
  // Lives outside the try block because the signal is asked for after it.
  host::StopSignals signals;
  try {
    // Declared ahead of the machine, so the copy of standard input outlives it.
    std::optional<host::StandardInputCopy> standardInput;
    if (host::isStandardStream(file)) standardInput.emplace();
    const fs::path module = standardInput ? standardInput->path() : fs::path(file);
    replaytool::ModuleMachine machine(module, {ultrasnd, portLog, false, host::logConfig(log)});
    const host::StopSignals::Attachment attached(signals, machine.machine());
    host::noteMissingCard("s3m-trace", machine.machine());
    // An empty text means the song can be played; anything else is the reason to show.
    if (const std::string problem = replaytool::unplayable(machine.load()); !problem.empty()) {
      std::cerr << "s3m-trace: " << file << ": " << problem << "\n";
      return badFile;
    }
    // Put in place before startPlayback so that it sees the replay's writes from the first on, and
    // declared after the machine so that it goes first and can give the ports back.
    const replaytool::FrequencyWatch watch(machine.machine());
    startPlayback(arguments->amplification, arguments->separation, arguments->cardTimer);
    trace(machine.machine(), length, watch);
  } catch (const platform::MachineStopped&) {
    // A signal: the lines printed so far stand.
  } catch (const std::exception& e) {
    // Pushes out the buffered CSV lines first, so the message follows them when both streams go to
    // the same place.
    std::fflush(stdout);
    std::cerr << "s3m-trace: " << e.what() << "\n";
    return badFile;
  }
  // Reached after a normal end too: a signal noted by then still decides the exit code.
  if (const auto signal = signals.signal()) {
    std::fflush(stdout);
    std::cerr << "s3m-trace: " << host::StopSignals::describe(*signal) << "\n";
    return *signals.exitCode();
  }
  return 0;
}
