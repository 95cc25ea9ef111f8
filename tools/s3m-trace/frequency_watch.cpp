/*
 * Takes the GF1's place on part of its port range, notes what is written and passes every access
 * on to the GF1. note follows the voice and register selections as the writes go by, since a data
 * write does not itself say which voice or register it is for. The watch must be destroyed before
 * the machine, because its destructor hands the ports back to the GF1.
 */
#include "tools/s3m-trace/frequency_watch.h"

#include <mutex>

namespace replaytool {

namespace {
using platform::gf1PortDataHigh;
using platform::gf1PortDataLow;
using platform::gf1PortRegisterSelect;
using platform::gf1PortVoiceSelect;
using platform::gf1RegFrequencyControl;
}  // namespace

FrequencyWatch::FrequencyWatch(platform::Machine& machine)
    : machine_(machine),
      first_(static_cast<std::uint16_t>(machine.gf1().basePort() + gf1PortVoiceSelect)) {
  std::lock_guard lock(machine_.busLock());
  machine_.bus().attach(
      first_, static_cast<std::uint16_t>(first_ + gf1PortDataHigh - gf1PortVoiceSelect), this);
}

FrequencyWatch::~FrequencyWatch() {
  std::lock_guard lock(machine_.busLock());
  machine_.bus().attach(first_,
                        static_cast<std::uint16_t>(first_ + gf1PortDataHigh - gf1PortVoiceSelect),
                        &machine_.gf1());
}

void FrequencyWatch::note(std::uint16_t port, std::uint16_t value, bool word) {
  const std::uint16_t offset = static_cast<std::uint16_t>(port - first_ + gf1PortVoiceSelect);
  switch (offset) {
    case gf1PortVoiceSelect:
      // The mask keeps the index within the 32 entries of frequency_.
      voice_ = static_cast<std::uint8_t>(value & 31);
      // A word written here covers the next port too, so its high byte selects the register.
      if (word) register_ = static_cast<std::uint8_t>(value >> 8);
      break;
    case gf1PortRegisterSelect:
      register_ = static_cast<std::uint8_t>(value);
      break;
    case gf1PortDataLow:
      if (word) {
        if (register_ == gf1RegFrequencyControl) frequency_[voice_] = value;
      } else {
        dataLow_ = static_cast<std::uint8_t>(value);
      }
      break;
    case gf1PortDataHigh:
      // Of two byte writes the high one completes the value: 0x34 kept from Data Low and then 0x12
      // here give 0x1234.
      if (register_ == gf1RegFrequencyControl) {
        frequency_[voice_] = static_cast<std::uint16_t>(dataLow_ | (value << 8));
      }
      break;
    default:
      break;
  }
}

std::uint8_t FrequencyWatch::in8(std::uint16_t port) {
  return machine_.gf1().in8(port);
}

void FrequencyWatch::out8(std::uint16_t port, std::uint8_t value) {
  note(port, value, false);
  machine_.gf1().out8(port, value);
}

std::uint16_t FrequencyWatch::in16(std::uint16_t port) {
  return machine_.gf1().in16(port);
}

void FrequencyWatch::out16(std::uint16_t port, std::uint16_t value) {
  note(port, value, true);
  machine_.gf1().out16(port, value);
}

platform::Time FrequencyWatch::readyTime(std::uint16_t port, platform::Time now) {
  return machine_.gf1().readyTime(port, now);
}

}  // namespace replaytool
