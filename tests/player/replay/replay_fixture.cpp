/*
 * Builds small S3M songs and drives the replay through a simulated machine's clock. load() comes
 * first and start() second, since start() hooks a counting handler in front of the player's.
 * interrupts() moves the clock until that counter has risen far enough, and the tick helpers are
 * built on it. Port accesses go to a log file, which takePortLog() reads back and voiceWrites()
 * turns into register writes per voice.
 */
#include "tests/player/replay/replay_fixture.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "platform/pc.h"
#include "player/card.h"
#include "player/song.h"

namespace test {

namespace {

// Runs on across tests without a reset; interrupts() only looks at the rise from its own starting
// value.
std::atomic<int> handlerRuns{0};

// Sits on the timer's vector in front of the player's handler and counts its
// runs, so a test can let exactly n interrupts happen.
void countingHandler() {
  handlerRuns.fetch_add(1);
  playerInterrupt();
}

}  // namespace

S3mInstrument sawSample(std::size_t bytes, std::uint16_t c2Speed, std::uint8_t volume) {
  S3mInstrument in;
  in.data.resize(bytes);
  // The cast wraps at 256: byte 85 is 255 and byte 86 is 2.
  for (std::size_t i = 0; i < bytes; ++i) in.data[i] = static_cast<std::uint8_t>(i * 3);
  in.c2Speed = c2Speed;
  in.volume = volume;
  return in;
}

S3mSong songOf(const std::vector<std::vector<S3mRow>>& patterns,
               std::vector<S3mInstrument> instruments) {
  S3mSong song;
  song.orders.clear();
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    song.patterns.push_back(packS3mPattern(patterns[p]));
    song.orders.push_back(static_cast<std::uint8_t>(p));
  }
  song.instruments = std::move(instruments);
  return song;
}

ReplayTest::~ReplayTest() {
  if (machine_) stopPlayback();
}

void ReplayTest::load(const S3mSong& s3m, const std::string& ultrasnd, bool logPorts) {
  startMachine(ultrasnd, logPorts);
  ASSERT_EQ(loadBytes(s3m.build()), 0);
  // Begins the log afresh, so the accesses made while loading stay out of it.
  if (logPorts) restartPortLog();
}

void ReplayTest::start(std::uint8_t amplification, std::uint8_t separation,
                       std::uint8_t cardTimer) {
  startPlayback(amplification, separation, cardTimer);
  // Must follow startPlayback(), or the player's own handler would replace the counter.
  countInterrupts();
}

void ReplayTest::countInterrupts() {
  pc::setVector(replayState.timerVector, countingHandler);
}

void ReplayTest::interrupts(int n) {
  platform::Machine& m = machine();
  const int until = handlerRuns.load() + n;
  while (handlerRuns.load() < until) {
    const platform::Time now = m.clock().now();
    const platform::Time next = m.clock().nextEventTime(now + platform::psPerSecond);
    ASSERT_GT(next, now - 1) << "the clock stands still";
    // An event due right now would not move the clock, so it advances by at least one unit.
    m.waitUntil(std::max(next, now + 1));
  }
}

int ReplayTest::tick() {
  for (int n = 1; n <= 1000; ++n) {
    interrupts(1);
    // Zero means that the interrupt just run was the one with a tick in it.
    if (replayState.interruptsSinceTick == 0) return n;
  }
  ADD_FAILURE() << "no tick in 1000 interrupts";
  return 0;
}

void ReplayTest::ticks(int n) {
  for (int i = 0; i < n; ++i) tick();
}

void ReplayTest::ticksAndUpdate(int n) {
  ticks(n);
  interrupts(5);
}

std::vector<PortAccess> ReplayTest::takePortLog() {
  machine().bus().setLog(nullptr);
  std::vector<std::string> lines;
  {
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  restartPortLog();
  return parsePortLog(lines);
}

std::vector<VoiceWrite> ReplayTest::voiceWrites(const std::vector<PortAccess>& log) const {
  std::vector<VoiceWrite> out;
  // Data writes carry no voice or register, so the last selected ones are remembered. Both begin
  // at 0 for each log, even if a selection was made before it started.
  std::uint8_t voice = 0;
  std::uint8_t reg = 0;
  for (const PortAccess& a : log) {
    if (a.kind != 'W') continue;
    if (a.port == cardPort + voiceSelectPort) voice = static_cast<std::uint8_t>(a.value);
    if (a.port == cardPort + registerSelectPort) reg = static_cast<std::uint8_t>(a.value);
    if (a.port == cardPort + dataLowPort && a.bits == 16) out.push_back({voice, reg, a.value});
    if (a.port == cardPort + dataHighPort) out.push_back({voice, reg, a.value});
  }
  return out;
}

}  // namespace test
