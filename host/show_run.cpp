/*
 * Runs the show's program and turns the way it ended into a result, with helpers for that run.
 * Scripted keys and the stop time become callbacks on the machine's clock; a stopped machine
 * reaches the run as an exception, caught here. The checks of sound card, data files and host
 * failures only print to stderr. The stall watch keeps its state between calls and judges by the
 * times it is handed.
 */
#include "host/show_run.h"

#include <cmath>
#include <iostream>
#include <mutex>

namespace host {

// Rounds to the nearest whole microsecond before scaling, so 0.0000016 s becomes 2 microseconds.
platform::Time secondsToTime(double seconds) {
  return static_cast<platform::Time>(std::llround(seconds * 1e6)) * platform::psPerMicrosecond;
}

ProgramEnd runProgram(const Program& program) {
  try {
    program();
  } catch (const platform::ProgramExit& exit) {
    std::cout.flush();
    return ProgramEnd{exit.code, false};
  } catch (const platform::MachineStopped&) {
    std::cout.flush();
    return ProgramEnd{0, true};
  }
  // The show's program never returns; a test program may.
  return ProgramEnd{0, false};
}

void noteMissingCard(std::string_view program, const platform::Machine& machine) {
  if (const auto reason = machine.missingCardReason()) {
    std::cerr << program << ": no sound card is configured: " << *reason
              << "; the music plays silent on the PC's timer\n";
  } else if (const auto irq = machine.unusableCardIrqReason()) {
    std::cerr << program << ": the sound card cannot interrupt: " << *irq
              << "; the music plays on the PC's timer\n";
  }
}

void warnAboutDataFiles(std::string_view program, platform::Machine& machine,
                        const RunOptions& run) {
  platform::Dos& dos = machine.dos();
  for (const std::string& name : run.dataFiles) {
    const char* problem = nullptr;
    const auto file = dos.open(name, 0);
    if (file.error == platform::DosError::fileNotFound) {
      problem = "is missing";
    } else if (file.error == platform::DosError::tooManyOpenFiles) {
      problem = "cannot be opened: too many files are open";
    } else if (!file.ok()) {
      problem = "is not a regular file that can be read";
    } else {
      // The packed files' signature and version, "QZK" and 10.
      std::uint8_t header[4] = {};
      const auto got = dos.read(file.value, header, sizeof header);
      // A file shorter than four bytes already fails on the count, before its partly filled header
      // is compared.
      if (got.value != sizeof header || header[0] != 'Q' || header[1] != 'Z' || header[2] != 'K' ||
          header[3] != 10) {
        problem = "is not a packed data file";
      }
      // Given back before the next name is tried, so the check itself does not pile up open files.
      dos.close(file.value);
    }
    if (problem) {
      std::cerr << program << ": warning: " << name << " in " << run.dataDir << ' ' << problem
                << '\n';
    }
  }
}

void reportHostFailure(std::string_view program, platform::Machine& machine) {
  if (const auto& failure = machine.dos().hostFailure()) {
    std::cerr << program << ": " << *failure << "; the show saw it only as a DOS error\n";
  }
}

// The first call, or a change of order or row, restarts the count. A position first seen at 100 s
// and unchanged since gives true from 700 s on, at each call until it moves.
bool StallWatch::stalled(platform::Time now, ShowPosition position) {
  if (!last_ || last_->order != position.order || last_->row != position.row) {
    last_ = position;
    since_ = now;
    return false;
  }
  return now - since_ >= secondsToTime(limitSeconds);
}

std::string StallWatch::describe() const {
  const ShowPosition at = last_.value_or(ShowPosition{});
  return "the music made no progress for " + std::to_string(static_cast<int>(limitSeconds)) +
         " s of emulated time (order " + std::to_string(at.order) + ", row " +
         std::to_string(at.row) + "); stopped there";
}

void scheduleScript(platform::Machine& machine, const ShowOptions& options) {
  std::lock_guard lock(machine.busLock());
  platform::Keyboard& keyboard = machine.keyboard();
  for (const double at : options.escPresses) {
    // A press at 2 s with a hold of 0.1 s puts the make code at 2 s and the break code at 2.1 s.
    // The callbacks keep references, so the machine must outlive them.
    const platform::Time press = secondsToTime(at);
    machine.clock().schedule(press, [&keyboard] { keyboard.keyEvent(platform::scanEscape); });
    machine.clock().schedule(press + secondsToTime(options.escHold), [&keyboard] {
      keyboard.keyEvent(platform::scanEscape | platform::scanBreakBit);
    });
  }
  if (options.seconds) {
    machine.clock().schedule(secondsToTime(*options.seconds), [&machine] { machine.stop(); });
  }
}

}  // namespace host
