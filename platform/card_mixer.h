// The sound card's mixing on a thread of its own, for runs in emulated time.
//
// The card's sound is a function of the accesses it sees and their moments
// alone, whatever blocks it renders them in. So a second card, fed every
// access of the machine's card at the same moment, makes the same frames. It
// does so on the mixer's thread, behind the machine, and hands them over in
// pieces of its own: when they have gathered, at a change of rate or sink,
// and when the machine drains the sound up to its last settled moment. The
// machine's own card, with no sink, keeps only its state (positions, ramps,
// interrupts), all that the machine reads back. The writes travel in
// batches, few and small enough to stay in the processors' caches. Reads,
// the timers and the moments the machine's clock settles at do not travel:
// the frames do not depend on where their rendering stops, and a record for
// each would cost the machine's thread more than the mixing it hands off.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/gf1.h"
#include "platform/port_bus.h"

namespace platform {

class CardMixer {
 public:
  // `card` is the machine's card at power-on, attached at its port, its sound set, with
  // nothing accessed yet, and `clock` the machine's clock; both must outlive
  // the mixer. The mixer then claims the card's ports on `bus`.
  CardMixer(Gf1& card, Clock& clock, PortBus& bus, std::uint32_t memoryBytes);
  // Stops the thread; what it has not mixed yet is dropped.
  ~CardMixer();
  CardMixer(const CardMixer&) = delete;
  CardMixer& operator=(const CardMixer&) = delete;

  // The DMA controller's side of the card, noted before it is passed on.
  void dmaFromHost(const std::uint8_t* data, std::size_t units, bool word);
  void dmaToHost(std::uint8_t* data, std::size_t units, bool word);
  void dmaTerminalCount();

  // Sends the frames from now on to `sink`, on the mixer's thread, and waits
  // until every frame made so far has reached the previous sink.
  void setAudioSink(Gf1::AudioSink sink);
  // Waits until the sink has every frame up to the machine's last settled
  // moment. Throws what the sink threw.
  void drain();
  // Inside the sink: the moment at which the frames just handed over end.
  Time soundEnd() const { return card_.frameTime(card_.frameCount()); }

 private:
  // advance: the moment of the records after it, as a step from the one
  // before (most records share their moment with the one before them).
  // settle: a moment up to which the card hands its frames over (a drain).
  // selectOut8 and selectOut16: a register select, then a write at the same
  // moment, the pair in which the card's registers are nearly always written.
  enum class Kind : std::uint8_t {
    advance,
    out8,
    out16,
    selectOut8,
    selectOut16,
    dmaIn,
    dmaOut,
    dmaEnd,
    settle,
    sink
  };
  static constexpr std::size_t cacheLine = 64;
  // An advance's step has 56 bits: 20 hours.
  static constexpr int stepBits = 56;

  // Eight bytes: the batches are what the two threads pass between them.
  struct Record {
    // An access's port (high half) and value, DMA units (their bytes follow
    // in the batch), the sink's number, or the low half of a step.
    std::uint32_t operand;
    Kind kind;
    // The register a select kind selects first; a DMA run's width (1: words);
    // bits 32-39 of a step.
    std::uint8_t select;
    std::uint16_t high;  // bits 40-55 of a step

    std::uint16_t port() const { return static_cast<std::uint16_t>(operand >> 16); }
    std::uint16_t value() const { return static_cast<std::uint16_t>(operand); }
    Time step() const {
      return static_cast<Time>(operand) | static_cast<Time>(select) << 32 |
             static_cast<Time>(high) << 40;
    }
  };
  struct Batch {
    std::vector<Record> records;
    std::vector<std::uint8_t> bytes;
    std::vector<Gf1::AudioSink> sinks;
  };
  class Tap : public PortDevice {
   public:
    Tap(CardMixer& mixer, Gf1& card) : mixer_(mixer), card_(card) {}
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;
    Time readyTime(std::uint16_t port, Time now) override { return card_.readyTime(port, now); }

   private:
    bool timerPort(std::uint16_t port) const;

    CardMixer& mixer_;
    Gf1& card_;
  };

  void note(Kind kind, std::uint32_t operand = 0, std::uint8_t select = 0);
  void noteAccess(Kind kind, std::uint16_t port, std::uint16_t value) {
    note(kind, std::uint32_t{port} << 16 | value);
  }
  // A register select waits for the write that follows it.
  void noteSelect(std::uint8_t value);
  void passHeldSelect();
  void push(Time at, Record record);
  void handOff();
  void run();
  void replay(Batch& batch);
  void rethrow();

  Clock& machineClock_;
  Tap tap_;
  // The machine's side, under its bus lock.
  std::uint16_t selectPort_;
  Batch filling_;
  bool selectHeld_ = false;
  std::uint8_t heldSelect_ = 0;
  Time heldAt_ = 0;
  Time pushedAt_ = 0;  // the moment of the last record

  // The mixer's side: its own clock and card, and a bus that only gives the
  // card its port. A cache line apart from the machine's side, which the
  // other thread writes at every access.
  alignas(cacheLine) Clock clock_;
  Time replayedAt_ = 0;  // the moment the records replayed so far reached
  Gf1 card_;
  PortBus bus_;
  std::vector<std::uint8_t> scratch_;

  alignas(cacheLine) std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Batch> queue_;   // guarded
  std::vector<Batch> spare_;  // guarded: emptied batches, for reuse
  bool busy_ = false;         // guarded: a batch is being replayed
  // guarded: what the machine waits for, if anything: room in the queue, or
  // every batch replayed.
  enum class Wait : std::uint8_t { none, room, drained } machineWaits_ = Wait::none;
  bool stopping_ = false;       // guarded
  std::exception_ptr failure_;  // guarded: what the sink threw; later frames are dropped
  std::thread thread_;
};

}  // namespace platform
