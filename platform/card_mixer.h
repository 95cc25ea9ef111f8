// The sound card's mixing on a thread of its own, for runs in emulated time.
//
// The card's sound is a function of the accesses it sees and their moments
// alone, whatever blocks it renders them in. So a second card, fed every
// access of the machine's card at the same moment, makes the same frames. It
// does so on the mixer's thread, behind the machine, and hands them over in
// pieces of its own: when they have gathered, at a change of rate or sink,
// and when the machine drains the sound up to its last settled moment. The
// machine's own card, with no sink, keeps only its state (positions, ramps,
// interrupts), all that the machine reads back. The accesses travel in
// batches; the moments the machine's clock settles at do not, as one record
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
  // sync: a moment the card renders up to; settle: one where it also hands
  // its frames over (a drain).
  // selectOut8 and selectOut16: a register select, then a write at the same
  // moment, the pair in which the card's registers are nearly always written.
  enum class Kind : std::uint8_t {
    out8,
    out16,
    selectOut8,
    selectOut16,
    dmaIn,
    dmaOut,
    dmaEnd,
    sync,
    settle,
    sink
  };
  static constexpr std::size_t cacheLine = 64;

  // Sixteen bytes: the batches are what the two threads pass between them.
  struct Record {
    Time at;
    // An access's port (high half) and value, or DMA units (their bytes
    // follow in the batch), or the sink's number.
    std::uint32_t operand;
    Kind kind;
    bool word;
    std::uint8_t select;  // the register a select kind selects first

    std::uint16_t port() const { return static_cast<std::uint16_t>(operand >> 16); }
    std::uint16_t value() const { return static_cast<std::uint16_t>(operand); }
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

  void note(Kind kind, std::uint32_t operand = 0, bool word = false);
  void noteAccess(Kind kind, std::uint16_t port, std::uint16_t value) {
    note(kind, std::uint32_t{port} << 16 | value);
  }
  // A register select waits for the write that follows it.
  void noteSelect(std::uint8_t value);
  void push(const Record& record);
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

  // The mixer's side: its own clock and card, and a bus that only gives the
  // card its port. A cache line apart from the machine's side, which the
  // other thread writes at every access.
  alignas(cacheLine) Clock clock_;
  Gf1 card_;
  PortBus bus_;
  std::vector<std::uint8_t> scratch_;

  alignas(cacheLine) std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Batch> queue_;     // guarded
  std::vector<Batch> spare_;    // guarded: emptied batches, for reuse
  bool busy_ = false;           // guarded: a batch is being replayed
  bool stopping_ = false;       // guarded
  std::exception_ptr failure_;  // guarded: what the sink threw; later frames are dropped
  std::thread thread_;
};

}  // namespace platform
