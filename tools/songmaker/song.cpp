/*
 * Converts a sample's rate and base pitch into a 16-bit speed plus octave shift, and order
 * positions into seconds.
 */
#include "tools/songmaker/song.h"

#include <cmath>

namespace songmaker {

Tuning tuningOf(const Sample& sample) {
  constexpr double middleC = 261.6255653005986;
  double speed = sample.baseHz > 0 ? sample.rateHz * middleC / sample.baseHz : sample.rateHz;
  int shift = 0;
  // Each halving adds one octave: 88200 becomes 44100 with shift 1.
  while (speed > 65535.0) {
    speed /= 2;
    ++shift;
  }
  return {static_cast<std::uint32_t>(std::lround(speed)), shift};
}

double secondsAtOrder(const Song& song, int order) {
  // The player's ticks: tempo * 2 / 5 per second, whole ticks.
  const double ticksPerSecond = std::floor(song.tempo * 2.0 / 5.0);
  // At speed 6 and tempo 125, order 1 starts at 384 / 50 = 7.68 seconds.
  return order * rowsPerPattern * song.speed / ticksPerSecond;
}

}  // namespace songmaker
