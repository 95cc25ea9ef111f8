// One run of the program for the window, on a machine of its own.
//
// From the start it plays in real time at once. A run that jumps to a step
// goes there first in emulated time, as fast as it goes, silent and unseen,
// from the machine's power-on, and plays on in real time from that step's
// start: its frames are those an uninterrupted run shows, counted the same.
// The window's thread owns it; the program runs on a thread of its own.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "host/audio_output.h"
#include "host/frame_mailbox.h"
#include "host/host_clock.h"
#include "host/show_run.h"
#include "host/show_steps.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"

namespace host {

// The events a run sends the window's thread; each carries the run's number
// in its user code, so the window can tell a run it left behind.
struct LiveEvents {
  Uint32 frame;    // a new frame waits in the mailbox
  Uint32 end;      // the program has ended
  Uint32 reached;  // a jump has reached its step: playOn()
};

struct ShowOutcome {
  ProgramEnd end;
  std::string error;  // a failure inside the run, empty if none
};

class LiveShow {
 public:
  struct Setup {
    const ShowOptions* options;
    platform::Machine::Config config;  // real time
    Program program;
    FrameMailbox* mailbox;
    LiveEvents events;
    int run = 0;        // this run's number
    int toStep = 0;     // 1..showSteps to jump there; 0 plays from power-on
    bool sound = true;  // try the sound device; without one the host's clock paces
  };

  // Builds the machine; throws std::runtime_error if it cannot.
  explicit LiveShow(Setup setup);
  // Stops the machine and waits for the program to unwind.
  ~LiveShow();
  LiveShow(const LiveShow&) = delete;
  LiveShow& operator=(const LiveShow&) = delete;

  platform::Machine& machine() { return *machine_; }
  // Starts the program; from power-on the clock starts too.
  void start();
  // Once `reached` came: the clock starts, with the sound.
  void playOn();
  // Holds the clock and the sound, or lets them go on.
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  // The step running (1..showSteps), 0 before the first.
  int step() const { return step_.load(); }
  bool jumping() const { return jumping_.load(); }
  // Without a sound device: why (empty when there is one, or none was tried).
  const std::string& soundMissing() const { return soundMissing_; }
  // After the end event: waits for the program's thread.
  ShowOutcome finish();
  std::int64_t frames() const { return frames_.load(); }

 private:
  void openClock();
  void startClock();
  void push(Uint32 type) const;

  Setup setup_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<StepListener> steps_;
  std::unique_ptr<pc::MachineBinding> binding_;
  std::unique_ptr<AudioOutput> audio_;
  std::unique_ptr<HostClock> hostClock_;
  std::string soundMissing_;
  std::atomic<int> step_{0};
  std::atomic<bool> jumping_{false};
  std::atomic<std::int64_t> frames_{0};  // frames since graphics mode came on
  bool paused_ = false;
  ShowOutcome outcome_;
  std::thread show_;
};

}  // namespace host
