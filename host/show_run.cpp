#include "host/show_run.h"

#include <cmath>
#include <iostream>
#include <mutex>

namespace host {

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

void scheduleScript(platform::Machine& machine, const ShowOptions& options) {
  std::lock_guard lock(machine.busLock());
  platform::Keyboard& keyboard = machine.keyboard();
  for (const double at : options.escPresses) {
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
