/*
 * Models the three counters without stepping them. Each remembers the input edge at which its
 * period began; reads compute the count from the time elapsed since then, and output changes are
 * events on the machine's clock. A control word stops a counter, a completed count write starts it
 * or leaves a new period pending, and each output edge schedules the one that follows, if any.
 * Changes of counter 0's output go to the bound line.
 */
#include "platform/pit8253.h"

#include <algorithm>

namespace platform {

namespace {
std::uint32_t fromBcd(std::uint16_t v) {
  // Each hex digit counts as a decimal one: 1234h gives 4 + 30 + 200 + 1000 = 1234.
  return (v & 0xFu) + ((v >> 4) & 0xFu) * 10 + ((v >> 8) & 0xFu) * 100 + ((v >> 12) & 0xFu) * 1000;
}
}  // namespace

Pit8253::Pit8253(Clock& clock) : clock_(clock) {
  reset();
}

Pit8253::~Pit8253() {
  for (Counter& c : counters_) clock_.cancel(c.event);
}

void Pit8253::reset() {
  for (Counter& c : counters_) {
    clock_.cancel(c.event);
    c = Counter{};
  }
}

void Pit8253::attach(PortBus& bus) {
  bus.attach(0x40, 0x43, this);
}

std::int64_t Pit8253::ticksBy(Time t) {
  // The product needs the wide type: in signed 64 bits it would overflow after about 7.7 seconds
  // of picoseconds. The loop then steps over an edge that pitTickTime already places at or before
  // t, so an event running at edge n counts n ticks.
  auto n = static_cast<std::int64_t>((static_cast<WideInt>(t) * pitInputHz) / psPerSecond);
  while (pitTickTime(n + 1) <= t) ++n;
  return n;
}

void Pit8253::setOut(int index, bool level) {
  Counter& c = counters_[index];
  const bool changed = c.out != level;
  c.out = level;
  if (changed && index == 0 && output0_) output0_(level);
}

void Pit8253::scheduleEdge(int index) {
  Counter& c = counters_[index];
  // A counter has at most one event outstanding, so the old one goes before the state is looked
  // at.
  clock_.cancel(c.event);
  c.event = 0;
  if (!c.counting) return;
  const auto count = static_cast<std::int64_t>(c.count);
  std::int64_t at = -1;
  switch (c.mode) {
    case 0:
      if (!c.out) at = c.loadTick + count;
      break;
    case 2:  // low for the last input period of each count
      at = c.loadTick + (c.out ? std::max<std::int64_t>(count, 2) - 1 : count);
      break;
    case 3:  // high for the larger half of an odd count
      // With a count of 5 the output falls 3 ticks after loadTick and rises after 5. Both edges
      // are measured from loadTick, so the period does not drift.
      at = c.loadTick + (c.out ? (count + 1) / 2 : count);
      break;
    case 4:
      // The pulse is low for one tick, from count to count + 1; strobed then keeps it from
      // repeating.
      if (!c.strobed) at = c.loadTick + count + (c.out ? 0 : 1);
      break;
    default:
      break;
  }
  if (at >= 0) c.event = clock_.schedule(pitTickTime(at), [this, index] { edge(index); });
}

void Pit8253::edge(int index) {
  Counter& c = counters_[index];
  c.event = 0;
  const bool level = !c.out;
  if ((c.mode == 2 || c.mode == 3) && level) {
    // A rising output ends the period. The old count is added before a pending one replaces it:
    // from loadTick 100 with count 10 and 20 pending, the next period starts at 110 and ends at
    // 130.
    c.loadTick += c.count;
    if (c.pending) c.count = c.pending;
    c.pending = 0;
  }
  if (c.mode == 4 && level) c.strobed = true;
  c.out = level;
  scheduleEdge(index);
  if (index == 0 && output0_) output0_(level);
}

void Pit8253::control(std::uint8_t value) {
  const int select = value >> 6;
  if (select == 3) {  // read-back: bit 5 clear latches counts, bit 4 clear latches status
    for (int i = 0; i < 3; ++i) {
      // Bits 1 to 3 select counters 0 to 2, and one command may latch several of them.
      if (!(value & (2 << i))) continue;
      Counter& c = counters_[i];
      if (!(value & 0x20)) latchCount(i);
      if (!(value & 0x10) && !c.statusLatched) {
        // A running counter in mode 3 with low/high access, binary, output high, reports 80h + 30h
        // + 06h = B6h.
        c.status = static_cast<std::uint8_t>((c.out ? 0x80 : 0) | (c.counting ? 0 : 0x40) |
                                             (c.access << 4) | (c.mode << 1) | (c.bcd ? 1 : 0));
        c.statusLatched = true;
      }
    }
    return;
  }
  const int access = (value >> 4) & 3;
  if (access == 0) {
    latchCount(select);
    return;
  }
  Counter& c = counters_[select];
  // The old period is dropped here, and no edge comes until a full count has been written.
  clock_.cancel(c.event);
  c.event = 0;
  c.mode = (value >> 1) & 7;
  if (c.mode >= 6) c.mode -= 4;  // 6 and 7 are 2 and 3
  c.access = access;
  c.bcd = value & 1;
  if (log_) {
    static constexpr const char* accesses[] = {"", "low byte", "high byte", "low then high byte"};
    log_->line(LogChannel::pit, "counter %d mode %d, %s%s", select, c.mode, accesses[access],
               c.bcd ? ", BCD" : "");
  }
  c.counting = false;
  c.strobed = false;
  c.pending = 0;
  c.writeHigh = false;
  c.latched = false;
  c.readHigh = false;
  setOut(select, c.mode != 0);
}

void Pit8253::writeCount(int index, std::uint8_t value) {
  Counter& c = counters_[index];
  switch (c.access) {
    case 1:
      c.written = value;
      break;
    case 2:
      c.written = static_cast<std::uint16_t>(value << 8);
      break;
    default:
      if (!c.writeHigh) {
        c.written = value;
        c.writeHigh = true;
        // Half a count loads nothing. After 34h the counter goes on as before; the following 12h
        // completes 1234h, or 4660 in binary.
        return;
      }
      c.written = static_cast<std::uint16_t>(c.written | (value << 8));
      c.writeHigh = false;
  }
  std::uint32_t count = c.bcd ? fromBcd(c.written) : c.written;
  // Zero stands for one more than the largest count that can be written. Replacing it here also
  // leaves 0 free to mean no pending count, and keeps the remainders in currentCount from dividing
  // by zero.
  if (count == 0) count = c.bcd ? 10000 : 0x10000;
  if (log_) {
    log_->line(LogChannel::pit, "counter %d count %u (%.3f Hz)", index, count,
               static_cast<double>(pitInputHz) / count);
  }
  load(index, count);
}

void Pit8253::load(int index, std::uint32_t count) {
  Counter& c = counters_[index];
  if (c.counting && (c.mode == 2 || c.mode == 3)) {
    c.pending = count;
    return;
  }
  c.count = count;
  c.pending = 0;
  c.strobed = false;
  // Modes 1 and 5 wait for a rising gate edge; the gates never move.
  c.counting = c.mode != 1 && c.mode != 5;
  c.loadTick = ticksBy(clock_.now()) + 1;
  scheduleEdge(index);
  if (c.mode == 0) setOut(index, false);
}

std::uint16_t Pit8253::currentCount(const Counter& c) const {
  if (!c.counting) return c.written;
  const std::int64_t elapsed = ticksBy(clock_.now()) - c.loadTick;
  // The count takes effect on the next input edge; until then the register reads back as written.
  if (elapsed < 0) return c.written;
  const auto count = static_cast<std::int64_t>(c.count);
  std::int64_t value = 0;
  switch (c.mode) {
    case 2:
      // A count of 4 reads 4, 3, 2, 1 and starts again at 4.
      value = count - elapsed % count;
      break;
    case 3: {
      // Counts down by two through each half of the period.
      const std::int64_t phase = elapsed % count;
      const std::int64_t high = (count + 1) / 2;
      // For a count of 5 the high half lasts 3 ticks and reads 4, 2, 0; the low half reads 4, 2.
      value = (count - 2 * (phase < high ? phase : phase - high)) & ~std::int64_t{1};
      break;
    }
    default:
      value = count - elapsed;
  }
  // Past zero the count wraps, so one tick later it reads FFFFh.
  return static_cast<std::uint16_t>(value & 0xFFFF);
}

void Pit8253::latchCount(int index) {
  Counter& c = counters_[index];
  if (c.latched) return;  // a latch holds until it has been read
  c.latch = currentCount(c);
  c.latched = true;
  c.readHigh = false;
}

std::uint8_t Pit8253::in8(std::uint16_t port) {
  if (port == 0x43) return 0xFF;
  Counter& c = counters_[port - 0x40];
  // A latched status is read before the count and leaves the low/high sequence untouched.
  if (c.statusLatched) {
    c.statusLatched = false;
    return c.status;
  }
  const std::uint16_t value = c.latched ? c.latch : currentCount(c);
  bool high = c.access == 2;
  bool done = true;
  if (c.access == 3) {
    high = c.readHigh;
    c.readHigh = !c.readHigh;
    // With low/high access the latch is released only after the high byte, so both halves come
    // from the same count. Without a latch each byte is taken from the count at its own read.
    done = !c.readHigh;
  }
  if (done) c.latched = false;
  return static_cast<std::uint8_t>(high ? value >> 8 : value);
}

void Pit8253::out8(std::uint16_t port, std::uint8_t value) {
  if (port == 0x43) {
    control(value);
  } else {
    writeCount(port - 0x40, value);
  }
}

}  // namespace platform
