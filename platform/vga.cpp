#include "platform/vga.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
constexpr Time framePeriod = periodTime(1, vgaDotClockHz, vgaDotsPerFrame);
}

std::int64_t retracesBegunBy(Time t) {
  // Estimate from the rounded period, then correct against the exact edges.
  std::int64_t k = (t + periodTime(1, vgaDotClockHz, vgaRetraceDots)) / framePeriod;
  while (k > 0 && retraceStartTime(k - 1) > t) --k;
  while (retraceStartTime(k) <= t) ++k;
  return k;
}

Vga::Vga(Memory& memory, const Clock& clock) : memory_(memory), clock_(clock) {
  reset();
}

void Vga::reset() {
  mode_ = vgaTextMode;
  writeIndex_ = readIndex_ = 0;
  lastRetraceStatus_ = false;
  awaitedEdge_ = -1;
  loadDefaultPalette();
}

void Vga::attach(PortBus& bus) {
  bus.attach(vgaDacReadIndexPort, vgaDacDataPort, this);
  bus.attach(vgaInputStatus1Port, vgaInputStatus1Port, this);
}

void Vga::setMode(std::uint8_t mode) {
  if (log_) log_->line(LogChannel::vga, "mode 0x%02x", mode);
  mode_ = mode;
  // The BIOS clears video memory and reloads the default palette on a mode set.
  std::memset(memory_.at(physical(videoSegment, 0)), 0, 0x10000);
  writeIndex_ = readIndex_ = 0;
  loadDefaultPalette();
}

bool Vga::inRetrace(Time t) {
  const std::int64_t k = retracesBegunBy(t);
  return k > 0 && t < retraceEndTime(k - 1);
}

Time Vga::nextRetraceEdge(Time t) {
  const std::int64_t k = retracesBegunBy(t);
  if (k > 0 && t < retraceEndTime(k - 1)) return retraceEndTime(k - 1);
  return retraceStartTime(k);
}

Time Vga::readyTime(std::uint16_t port, Time now) {
  if (port != vgaInputStatus1Port) return now;
  if (inRetrace(now) != lastRetraceStatus_) return now;
  awaitedEdge_ = nextRetraceEdge(now);
  return awaitedEdge_;
}

std::uint8_t Vga::in8(std::uint16_t port) {
  switch (port) {
    case vgaDacDataPort: {
      const std::uint8_t value = dac_[readIndex_];
      readIndex_ = static_cast<std::uint16_t>((readIndex_ + 1) % dacBytes);
      return value;
    }
    case vgaDacWriteIndexPort:
      return static_cast<std::uint8_t>(writeIndex_ / 3);
    case vgaInputStatus1Port: {
      // A poll that waited for an edge is answered as at that edge: in real
      // time the clock may have run past the 64 us retrace before the
      // waiting thread woke, and a polling loop would not have missed it.
      const Time t = awaitedEdge_ >= 0 ? std::min(awaitedEdge_, clock_.now()) : clock_.now();
      awaitedEdge_ = -1;
      lastRetraceStatus_ = inRetrace(t);
      return lastRetraceStatus_ ? vgaStatusInRetrace : 0;
    }
    default:
      return 0xFF;
  }
}

void Vga::out8(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case vgaDacReadIndexPort:
      readIndex_ = static_cast<std::uint16_t>(value * 3);
      break;
    case vgaDacWriteIndexPort:
      writeIndex_ = static_cast<std::uint16_t>(value * 3);
      break;
    case vgaDacDataPort:
      dac_[writeIndex_] = value & 0x3F;
      writeIndex_ = static_cast<std::uint16_t>((writeIndex_ + 1) % dacBytes);
      // A colour is told once its blue is in.
      if (log_ && writeIndex_ % 3 == 0) {
        const std::size_t at = (writeIndex_ + dacBytes - 3) % dacBytes;
        log_->line(LogChannel::vga, "DAC colour %zu = %u,%u,%u", at / 3, dac_[at], dac_[at + 1],
                   dac_[at + 2]);
      }
      break;
    default:
      break;
  }
}

void Vga::loadDefaultPalette() {
  static constexpr std::uint8_t ega[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr std::uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};
  // Three intensities by three saturations of a 24-step hue wheel; each row
  // gives the five levels from the least to the most of a component.
  static constexpr std::uint8_t levels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int entry = 0;
  for (const auto& c : ega) std::copy(c, c + 3, dac_.begin() + 3 * entry++);
  for (const std::uint8_t g : greys) {
    std::fill_n(dac_.begin() + 3 * entry, 3, g);
    ++entry;
  }
  for (const auto& l : levels) {
    for (int hue = 0; hue < 24; ++hue) {
      // Walk blue -> magenta -> red -> yellow -> green -> cyan -> blue.
      const int side = hue / 4, step = hue % 4;
      std::uint8_t r = 0, g = 0, b = 0;
      switch (side) {
        case 0:
          r = l[step];
          g = l[0];
          b = l[4];
          break;
        case 1:
          r = l[4];
          g = l[0];
          b = l[4 - step];
          break;
        case 2:
          r = l[4];
          g = l[step];
          b = l[0];
          break;
        case 3:
          r = l[4 - step];
          g = l[4];
          b = l[0];
          break;
        case 4:
          r = l[0];
          g = l[4];
          b = l[step];
          break;
        default:
          r = l[0];
          g = l[4 - step];
          b = l[4];
          break;
      }
      dac_[3 * entry] = r;
      dac_[3 * entry + 1] = g;
      dac_[3 * entry + 2] = b;
      ++entry;
    }
  }
  std::fill(dac_.begin() + 3 * entry, dac_.end(), 0);
}

}  // namespace platform
