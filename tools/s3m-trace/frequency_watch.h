// Sits on the card's register ports in front of the GF1 and notes, per voice,
// the Frequency Control value last written: what the card was told, which
// the replay's own state does not keep.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "platform/port_bus.h"

namespace replaytool {

class FrequencyWatch : public platform::PortDevice {
 public:
  // Claims Voice Select .. Data High of the card at its base port.
  explicit FrequencyWatch(platform::Machine& machine);
  ~FrequencyWatch() override;
  FrequencyWatch(const FrequencyWatch&) = delete;
  FrequencyWatch& operator=(const FrequencyWatch&) = delete;

  // 0 before any write to the voice's register.
  std::uint16_t frequency(int voice) const { return frequency_[static_cast<std::size_t>(voice)]; }

  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  std::uint16_t in16(std::uint16_t port) override;
  void out16(std::uint16_t port, std::uint16_t value) override;
  platform::Time readyTime(std::uint16_t port, platform::Time now) override;

 private:
  void note(std::uint16_t port, std::uint16_t value, bool word);

  platform::Machine& machine_;
  std::uint16_t first_;
  std::uint8_t voice_ = 0, register_ = 0, dataLow_ = 0;
  std::array<std::uint16_t, 32> frequency_{};
};

}  // namespace replaytool
