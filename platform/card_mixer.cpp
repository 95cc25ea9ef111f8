#include "platform/card_mixer.h"

#include <utility>

namespace platform {

namespace {
// Records in a batch (about a second of a song's writes), and batches on
// their way before the machine waits for the mixer: 256 KiB in all, which
// stay in the caches rather than the two threads meeting in memory.
constexpr std::size_t batchRecords = 4096;
constexpr std::size_t queuedBatches = 8;
}  // namespace

// No read changes the sound, nor do the timers: the copy skips them.
bool CardMixer::Tap::timerPort(std::uint16_t port) const {
  const int offset = port - card_.basePort();
  return offset == gf1PortTimerControl || offset == gf1PortTimerData;
}

std::uint8_t CardMixer::Tap::in8(std::uint16_t port) {
  return card_.in8(port);
}

void CardMixer::Tap::out8(std::uint16_t port, std::uint8_t value) {
  if (port == mixer_.selectPort_) {
    mixer_.noteSelect(value);
  } else if (!timerPort(port)) {
    mixer_.noteAccess(Kind::out8, port, value);
  }
  card_.out8(port, value);
}

std::uint16_t CardMixer::Tap::in16(std::uint16_t port) {
  return card_.in16(port);
}

void CardMixer::Tap::out16(std::uint16_t port, std::uint16_t value) {
  if (!timerPort(port)) mixer_.noteAccess(Kind::out16, port, value);
  card_.out16(port, value);
}

CardMixer::CardMixer(Gf1& card, Clock& clock, PortBus& bus, std::uint32_t memoryBytes)
    : machineClock_(clock),
      tap_(*this, card),
      selectPort_(static_cast<std::uint16_t>(card.basePort() + gf1PortRegisterSelect)),
      card_(clock_, memoryBytes) {
  filling_.records.reserve(batchRecords);
  pushedAt_ = replayedAt_ = clock.now();
  card_.attach(bus_, card.basePort());
  card_.setFlushWhenSettled(false);
  card_.setSound(card.sound());
  // The tap stands in front of the card on every port it answers.
  for (int port = card.basePort(); port <= card.basePort() + gf1PortDram; ++port) {
    const auto at = static_cast<std::uint16_t>(port);
    if (bus.device(at) == &card) bus.attach(at, at, &tap_);
  }
  thread_ = std::thread([this] { run(); });
}

CardMixer::~CardMixer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
}

void CardMixer::dmaFromHost(const std::uint8_t* data, std::size_t units, bool word) {
  note(Kind::dmaIn, static_cast<std::uint32_t>(units), word ? 1 : 0);
  filling_.bytes.insert(filling_.bytes.end(), data, data + units * (word ? 2 : 1));
}

void CardMixer::dmaToHost(std::uint8_t*, std::size_t units, bool word) {
  note(Kind::dmaOut, static_cast<std::uint32_t>(units), word ? 1 : 0);
}

void CardMixer::dmaTerminalCount() {
  note(Kind::dmaEnd);
}

void CardMixer::setAudioSink(Gf1::AudioSink sink) {
  note(Kind::sink, static_cast<std::uint32_t>(filling_.sinks.size()));
  filling_.sinks.push_back(std::move(sink));
  drain();
}

void CardMixer::note(Kind kind, std::uint32_t operand, std::uint8_t select) {
  const Time now = machineClock_.now();
  if (selectHeld_) {
    if ((kind == Kind::out8 || kind == Kind::out16) && heldAt_ == now) {
      selectHeld_ = false;
      push(now, Record{operand, kind == Kind::out8 ? Kind::selectOut8 : Kind::selectOut16,
                       heldSelect_, 0});
      return;
    }
    // Anything else first passes the select on as it stood.
    passHeldSelect();
  }
  push(now, Record{operand, kind, select, 0});
}

void CardMixer::noteSelect(std::uint8_t value) {
  // Two selects in a row: the first is passed on as it stands.
  if (selectHeld_) passHeldSelect();
  selectHeld_ = true;
  heldSelect_ = value;
  heldAt_ = machineClock_.now();
}

void CardMixer::passHeldSelect() {
  selectHeld_ = false;
  push(heldAt_, Record{std::uint32_t{selectPort_} << 16 | heldSelect_, Kind::out8, 0, 0});
}

void CardMixer::push(Time at, Record record) {
  std::vector<Record>& records = filling_.records;
  // A DMA run's bytes go with its record, so the batch is handed off first;
  // an advance goes with the record it times.
  if (records.size() + 2 > batchRecords) handOff();
  while (at != pushedAt_) {
    const Time step = std::min(at - pushedAt_, (Time{1} << stepBits) - 1);
    const auto bits = static_cast<std::uint64_t>(step);
    records.push_back(Record{static_cast<std::uint32_t>(bits), Kind::advance,
                             static_cast<std::uint8_t>(bits >> 32),
                             static_cast<std::uint16_t>(bits >> 40)});
    pushedAt_ += step;
  }
  records.push_back(record);
}

void CardMixer::handOff() {
  std::unique_lock lock(mutex_);
  if (!filling_.records.empty()) {
    if (queue_.size() >= queuedBatches) {
      // Until the mixer is half way through, so that the two do not take
      // turns batch by batch.
      machineWaits_ = Wait::room;
      done_.wait(lock, [this] { return queue_.size() <= queuedBatches / 2; });
      machineWaits_ = Wait::none;
    }
    queue_.push_back(std::move(filling_));
    if (spare_.empty()) {
      filling_ = Batch{};
      filling_.records.reserve(batchRecords);
    } else {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    work_.notify_one();
  }
  rethrow();
}

void CardMixer::drain() {
  // Outside an advance the machine's clock stands where it settled last.
  note(Kind::settle);
  handOff();
  std::unique_lock lock(mutex_);
  machineWaits_ = Wait::drained;
  done_.wait(lock, [this] { return queue_.empty() && !busy_; });
  machineWaits_ = Wait::none;
  rethrow();
}

// With the mutex held.
void CardMixer::rethrow() {
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void CardMixer::run() {
  bool failed = false;
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
    }
    std::exception_ptr failure;
    if (!failed) {
      try {
        replay(batch);
      } catch (...) {
        failure = std::current_exception();
        failed = true;
      }
    }
    batch.records.clear();
    batch.bytes.clear();
    batch.sinks.clear();
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (failure) failure_ = failure;
      spare_.push_back(std::move(batch));
      busy_ = false;
      wake = failure || (machineWaits_ == Wait::room && queue_.size() <= queuedBatches / 2) ||
             (machineWaits_ == Wait::drained && queue_.empty());
    }
    if (wake) done_.notify_all();
  }
}

void CardMixer::replay(Batch& batch) {
  // The mixer's own card names the port: the machine's side lies on a cache
  // line the other thread writes.
  const auto selectPort = static_cast<std::uint16_t>(card_.basePort() + gf1PortRegisterSelect);
  std::size_t byte = 0;
  for (const Record& r : batch.records) {
    const bool word = r.select != 0;
    const std::size_t bytes = r.operand * (word ? 2u : 1u);
    switch (r.kind) {
      case Kind::advance:
        replayedAt_ += r.step();
        clock_.advanceTo(replayedAt_);
        break;
      case Kind::selectOut8:
        card_.out8(selectPort, r.select);
        [[fallthrough]];
      case Kind::out8:
        card_.out8(r.port(), static_cast<std::uint8_t>(r.value()));
        break;
      case Kind::selectOut16:
        card_.out8(selectPort, r.select);
        [[fallthrough]];
      case Kind::out16:
        card_.out16(r.port(), r.value());
        break;
      case Kind::dmaIn:
        card_.dmaFromHost(batch.bytes.data() + byte, r.operand, word);
        byte += bytes;
        break;
      case Kind::dmaOut:
        scratch_.resize(bytes);
        card_.dmaToHost(scratch_.data(), r.operand, word);
        break;
      case Kind::dmaEnd:
        card_.dmaTerminalCount();
        break;
      case Kind::settle:
        card_.deliverTo(replayedAt_);
        break;
      case Kind::sink:
        card_.setAudioSink(std::move(batch.sinks[r.operand]));
        break;
    }
  }
}

}  // namespace platform
