#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace platform {
namespace {

class OneLine : public InterruptController {
 public:
  bool interruptPending() const override { return pending > 0; }
  int acknowledge() override {
    if (pending == 0) return -1;
    --pending;
    return 0x08;
  }
  int pending = 0;
};

std::vector<int>* calls;
void handler() {
  calls->push_back(1);
}

TEST(Cpu, RequestsWaitWhileInterruptsAreDisabled) {
  std::recursive_mutex lock;
  Cpu cpu(lock);
  OneLine pic;
  std::vector<int> seen;
  calls = &seen;
  cpu.setInterruptController(&pic);
  cpu.setVector(0x08, handler);

  pic.pending = 1;
  cpu.interruptRequest();
  EXPECT_EQ(seen.size(), 1u);

  cpu.disableInterrupts();
  cpu.disableInterrupts();  // twice is still one critical section
  EXPECT_FALSE(cpu.interruptsEnabled());
  pic.pending = 2;
  cpu.interruptRequest();
  EXPECT_EQ(seen.size(), 1u);
  cpu.enableInterrupts();  // both pending requests are taken right after sti
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(cpu.interruptsEnabled());
  EXPECT_TRUE(lock.try_lock());  // and the lock is free again
  lock.unlock();
}

std::vector<bool> flagsSeen;
Cpu* cpuUnderTest;
void handlerThatTogglesFlag() {
  // Inside a handler cli/sti change nothing: the run stays exclusive.
  cpuUnderTest->enableInterrupts();
  flagsSeen.push_back(cpuUnderTest->interruptsEnabled());
  flagsSeen.push_back(Cpu::inHandler());
}

TEST(Cpu, HandlersRunExclusiveAndNeverNest) {
  std::recursive_mutex lock;
  Cpu cpu(lock);
  OneLine pic;
  cpuUnderTest = &cpu;
  cpu.setInterruptController(&pic);
  cpu.setVector(0x08, handlerThatTogglesFlag);
  pic.pending = 1;
  cpu.interruptRequest();
  EXPECT_EQ(flagsSeen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Cpu::inHandler());
}

}  // namespace
}  // namespace platform
