// The machine in real time, driven the way the host drives it: another thread
// moves the clock in jumps much longer than a retrace.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "screen/primitives.h"

namespace {

TEST(RealTime, RetraceWaitsCatchEveryRetraceThoughTheClockJumpsPastIt) {
  platform::Machine::Config config;
  config.realTime = true;
  config.dos.standardOutput = [](std::string_view) {};
  platform::Machine machine(config);
  std::atomic<bool> done{false};
  // 5 ms steps: each jump lands past the 64 us retrace it crosses.
  std::thread clock([&] {
    platform::Time t = 0;
    while (!done.load()) {
      t += 5 * platform::psPerMillisecond;
      machine.advanceTo(t);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  {
    pc::MachineBinding binding(machine);
    for (int i = 0; i < 20; ++i) waitRetrace();
  }
  const platform::Time reached = machine.clock().now();
  done.store(true);
  clock.join();
  // Twenty waits end at the twentieth retrace at the earliest. (That none is
  // skipped is the status port's own rule, tested without threads beside the
  // VGA; here the clock runs on while the show thread looks.)
  EXPECT_GE(reached, platform::retraceEndTime(19));
}

}  // namespace
