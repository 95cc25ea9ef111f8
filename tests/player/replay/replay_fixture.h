// A machine with a song loaded and the replay's interrupt run by hand: each
// call of interrupts() is what the timer would have done that many times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/replay/replay.h"
#include "tests/player/player_fixture.h"
#include "tests/player/port_trace.h"
#include "tests/player/s3m_builder.h"

namespace test {

// A GF1 register write to a voice, as the card saw it.
struct VoiceWrite {
  std::uint8_t voice;
  std::uint8_t reg;
  std::uint16_t value;
};

// One 8-bit sample of n bytes, a slow saw, at the given C2 speed and volume.
S3mInstrument sawSample(std::size_t bytes = 2000, std::uint16_t c2Speed = 8363,
                        std::uint8_t volume = 64);
// A song of `channels` channels with one pattern per entry of `patterns`,
// played in order, and one instrument per entry of `instruments`.
S3mSong songOf(const std::vector<std::vector<S3mRow>>& patterns,
               std::vector<S3mInstrument> instruments = {sawSample()});

class ReplayTest : public PlayerTest {
 protected:
  ~ReplayTest() override;

  // Loads the song (failing the test if it does not load) on a machine with
  // the given ULTRASND; the port log is kept when asked for.
  void load(const S3mSong& song, const std::string& ultrasnd = "220,1,1,5,5",
            bool logPorts = false);
  void start(std::uint8_t amplification = 255, std::uint8_t separation = 36,
             std::uint8_t cardTimer = 1);

  // Puts a counter in front of the player's handler (start() does this).
  void countInterrupts();
  // Lets the clock run until the timer interrupt has come n times.
  void interrupts(int n);
  // Runs interrupts up to and including the one in which the next tick
  // falls; returns how many ran.
  int tick();
  void ticks(int n);
  // n ticks and then the ramp-down and card update passes of the last one.
  void ticksAndUpdate(int n);

  // The port accesses since the last call (or since the log started).
  std::vector<PortAccess> takePortLog();
  // The GF1 voice register writes among them.
  std::vector<VoiceWrite> voiceWrites(const std::vector<PortAccess>& log) const;

  ChannelState& channel(int n) { return channelState[static_cast<std::size_t>(n)]; }
};

}  // namespace test
