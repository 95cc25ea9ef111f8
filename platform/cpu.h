// The processor's side of interrupts: the interrupt flag, the vector table and
// the dispatch of hardware interrupts to the installed handlers.
//
// "Interrupts disabled" is the machine's bus lock: the show's cli takes it and
// its sti gives it back, and whoever runs a handler (the clock's thread) holds
// it for the whole run, so a handler never overlaps the show's critical
// sections and never nests. Handlers are plain functions, as the vector table
// of a real-mode PC holds plain addresses.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace platform {

using InterruptHandler = void (*)();

// The 8259 pair as the processor sees it: an INTR line, and an acknowledge
// cycle that hands over the vector number of the highest pending request.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  virtual bool interruptPending() const = 0;
  // Marks the request in service and returns its vector; -1 when none is
  // pending any more (a spurious request).
  virtual int acknowledge() = 0;
};

class Cpu {
 public:
  explicit Cpu(std::recursive_mutex& busLock) : busLock_(busLock) {}
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // cli / sti as the show sees them. Inside a handler both only change the
  // flag the handler sees: the dispatcher holds the lock for the whole run.
  void disableInterrupts();
  void enableInterrupts();
  bool interruptsEnabled() const;
  // True on the thread that is running a handler right now. Inline: every
  // port access of a handler asks.
  static bool inHandler() { return handlerDepthOnThread_ > 0; }

  InterruptHandler vector(std::uint8_t number) const { return vectors_[number]; }
  void setVector(std::uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

  void setInterruptController(InterruptController* controller) { controller_ = controller; }

  // The controller raised INTR. Called with the bus lock held (from a clock
  // event, or from a port write that unmasked a request): runs the handlers of
  // every deliverable request now.
  void interruptRequest();

  // Calls a vector as a software INT would (used to chain to a previous
  // handler, whose own code then ends the interrupt).
  void callVector(std::uint8_t number);

 private:
  void deliverPending();

  std::recursive_mutex& busLock_;
  std::array<InterruptHandler, 256> vectors_{};
  InterruptController* controller_ = nullptr;
  // Set by the show's cli, cleared by its sti; written only with the lock
  // held, so the dispatcher (which also holds it) reads it safely.
  bool flagClear_ = false;
  int handlerDepth_ = 0;
  static constinit inline thread_local int handlerDepthOnThread_ = 0;
};

}  // namespace platform
