// What a card's sink heard: its frames end to end, the rate of each run of
// them and the moment the last piece ended, whatever pieces they came in.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace platform::test {

struct HeardSound {
  std::vector<std::int16_t> stereo;
  std::vector<std::pair<double, std::size_t>> rates;  // a rate, and the frames heard at it
  Time end = 0;

  void add(const std::int16_t* frames, std::size_t count, double rateHz, Time pieceEnd) {
    stereo.insert(stereo.end(), frames, frames + 2 * count);
    if (rates.empty() || rates.back().first != rateHz) rates.emplace_back(rateHz, 0);
    rates.back().second += count;
    end = pieceEnd;
  }
  std::size_t frames() const { return stereo.size() / 2; }
  bool operator==(const HeardSound&) const = default;
};

}  // namespace platform::test
