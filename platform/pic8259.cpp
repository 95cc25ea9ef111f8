/*
 * Decides which interrupt request reaches the processor and under which vector. Device lines and
 * port writes change the chips' state and then go through notify, which carries the slave's
 * request to the master and calls the listener if something is deliverable. Acknowledging moves a
 * request into service, unless automatic EOI is on, and there it holds back its own and lower
 * priorities until an end-of-interrupt write clears it.
 */
#include "platform/pic8259.h"

#include <bit>

namespace platform {

namespace {
constexpr int master = 0;
constexpr int slave = 1;
constexpr int cascadeLevel = 2;

std::uint8_t bit(int level) {
  return static_cast<std::uint8_t>(1u << level);
}
}  // namespace

Pic8259::Pic8259() {
  reset();
}

void Pic8259::reset() {
  chips_ = {};
}

void Pic8259::attach(PortBus& bus) {
  bus.attach(0x20, 0x21, this);
  bus.attach(0xA0, 0xA1, this);
}

// The level among `bits` with the highest priority: the one right after the
// lowest-priority level, going round.
int Pic8259::highest(const Chip& chip, std::uint8_t bits) {
  if (!bits) return -1;
  // Rotated so that bit j stands for level first + j.
  const int first = (chip.lowest + 1) & 7;
  // Doubling the byte makes the shift a rotation. With lowest = 2, first is 3; bits 05h (levels 0
  // and 2) become A0h, whose lowest set bit is 5, and (3 + 5) & 7 gives level 0, ahead of level 2.
  const unsigned rotated = ((bits | (unsigned{bits} << 8)) >> first) & 0xFF;
  return (first + std::countr_zero(rotated)) & 7;
}

int Pic8259::pendingLevel(const Chip& chip) {
  // Testing the best unmasked request is enough: if the level in service blocks it, the others
  // rank lower still.
  const int request = highest(chip, static_cast<std::uint8_t>(chip.irr & ~chip.imr));
  if (request < 0) return -1;
  return deliverable(chip, request) ? request : -1;
}

bool Pic8259::deliverable(const Chip& chip, int level) {
  const int served = highest(chip, chip.isr);
  if (served < 0) return true;
  const auto rank = [&](int l) { return (l - chip.lowest - 1) & 7; };
  // Rank 0 is the highest priority. The comparison is strict, so a level in service also blocks
  // itself: with lowest = 7 and level 3 in service, level 1 gets through while 3 and 5 wait.
  return rank(level) < rank(served);
}

void Pic8259::setIrq(int irq, bool level) {
  if (irq < 0 || irq > 15) return;
  Chip& chip = chips_[irq >> 3];
  const int line = irq & 7;
  // The master's IR2 is the slave's INT output, not a device line.
  if (irq == cascadeLevel && !chips_[master].single) return;
  const bool was = chip.lines & bit(line);
  if (level) {
    chip.lines |= bit(line);
    // A line held high makes no second request; it has to fall first. Lowering it leaves a request
    // already made standing.
    if (!was) chip.irr |= bit(line);
  } else {
    chip.lines &= static_cast<std::uint8_t>(~bit(line));
  }
  notify();
}

// The master sees the slave's INT on IR2 as a level, so a slave request that
// waits behind another one is never lost to a missing edge.
void Pic8259::cascade() {
  Chip& m = chips_[master];
  if (m.single) return;
  if (pendingLevel(chips_[slave]) >= 0) {
    m.irr |= bit(cascadeLevel);
  } else {
    m.irr &= static_cast<std::uint8_t>(~bit(cascadeLevel));
  }
}

void Pic8259::notify() {
  // Must come first, since interruptPending looks at the master alone.
  cascade();
  if (listener_ && interruptPending()) listener_();
}

bool Pic8259::interruptPending() const {
  return pendingLevel(chips_[master]) >= 0;
}

int Pic8259::acknowledge() {
  cascade();
  Chip& m = chips_[master];
  const int level = pendingLevel(m);
  if (level < 0) return -1;
  if (level == cascadeLevel && !m.single) {
    Chip& s = chips_[slave];
    const int sl = pendingLevel(s);
    if (sl < 0) return -1;
    s.irr &= static_cast<std::uint8_t>(~bit(sl));
    if (!s.autoEoi) s.isr |= bit(sl);
    // Both chips now have a level in service, so the handler owes an end-of-interrupt to each;
    // until the master gets its own, further slave requests wait behind level 2.
    if (!m.autoEoi) m.isr |= bit(cascadeLevel);
    // The slave's request has just been taken, so IR2 is worked out again and stays set only if
    // another slave level is deliverable.
    cascade();
    return s.vectorBase + sl;
  }
  m.irr &= static_cast<std::uint8_t>(~bit(level));
  if (!m.autoEoi) m.isr |= bit(level);
  return m.vectorBase + level;
}

void Pic8259::endOfInterrupt(Chip& chip, int level, bool rotate) {
  // A non-specific end-of-interrupt with nothing in service arrives here as -1 and changes
  // nothing.
  if (level < 0) return;
  chip.isr &= static_cast<std::uint8_t>(~bit(level));
  if (rotate) chip.lowest = static_cast<std::uint8_t>(level);
}

void Pic8259::command(Chip& chip, std::uint8_t value) {
  if (value & 0x10) {  // ICW1
    chip.needIcw4 = value & 0x01;
    chip.single = value & 0x02;
    // The input levels in lines survive initialisation, so a line that was already high raises no
    // request until it falls and rises again.
    chip.imr = 0;
    chip.isr = 0;
    chip.irr = 0;
    chip.lowest = 7;
    chip.autoEoi = false;
    chip.readIsr = false;
    chip.initStep = 2;
    return;
  }
  if (value & 0x08) {  // OCW3
    if (value & 0x02) chip.readIsr = value & 0x01;
    return;
  }
  const int level = value & 7;  // OCW2
  switch (value & 0xE0) {
    case 0x20:
      endOfInterrupt(chip, highest(chip, chip.isr), false);
      break;
    case 0x60:
      endOfInterrupt(chip, level, false);
      break;
    case 0xA0:
      endOfInterrupt(chip, highest(chip, chip.isr), true);
      break;
    case 0xE0:
      endOfInterrupt(chip, level, true);
      break;
    case 0xC0:
      chip.lowest = static_cast<std::uint8_t>(level);
      break;
    default:
      break;
  }
}

void Pic8259::data(Chip& chip, std::uint8_t value) {
  switch (chip.initStep) {
    case 2:
      chip.vectorBase = static_cast<std::uint8_t>(value & 0xF8);
      // ICW1 fixed which bytes follow: 11h (cascaded, ICW4 wanted) leads through steps 3 and 4,
      // while 12h (single, no ICW4) ends here. Only at step 0 does a write reach the mask again.
      chip.initStep = chip.single ? (chip.needIcw4 ? 4 : 0) : 3;
      return;
    case 3:  // ICW3: the cascade is wired as on the AT whatever it says
      chip.initStep = chip.needIcw4 ? 4 : 0;
      return;
    case 4:
      chip.autoEoi = value & 0x02;
      chip.initStep = 0;
      return;
    default:
      chip.imr = value;
  }
}

std::uint8_t Pic8259::in8(std::uint16_t port) {
  const Chip& chip = chips_[port >= 0xA0 ? slave : master];
  if (port & 1) return chip.imr;
  return chip.readIsr ? chip.isr : chip.irr;
}

void Pic8259::out8(std::uint16_t port, std::uint8_t value) {
  Chip& chip = chips_[port >= 0xA0 ? slave : master];
  if (port & 1) {
    data(chip, value);
  } else {
    command(chip, value);
  }
  notify();
}

}  // namespace platform
