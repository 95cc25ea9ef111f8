// The replay of an arbitrary song with the player's setters and queries
// called between its interrupts. Byte 0 gives the number of steps (0..8) and
// the start's amplification; each step is four bytes: how long to play
// (16 to 4096 interrupts of the PC timer, run by hand on one clock moment,
// so no sound is mixed), then an operation and its two arguments. The rest
// of the input is the module, loaded by programmed transfers. The levels the
// show reads must stay 0..64 whatever the song and the calls do.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "fuzz/fuzz_machine.h"
#include "player/module_player.h"
#include "player/replay/player_operations.h"
#include "player/replay/queries.h"
#include "player/replay/replay.h"
#include "player/song.h"
#include "player/ultrasnd.h"

namespace {

constexpr std::uint8_t pcTimerVector = 0x08;

void runInterrupts(platform::Machine& machine, int n) {
  std::lock_guard lock(machine.busLock());
  for (int i = 0; i < n; ++i) machine.cpu().callVector(pcTimerVector);
}

void operate(std::uint8_t op, std::uint8_t a, std::uint8_t b) {
  switch (op % 20) {
    case 0:
      setPosition(a);
      break;
    case 1:
      setGlobalVolume(a);
      break;
    case 2:
      setMasterVolume(a);
      break;
    case 3:
      resetGlobalVolume();
      break;
    case 4:
      setSpeed(a);
      break;
    case 5:
      setTempo(a);
      break;
    case 6:
      resetSpeedAndTempo();
      break;
    case 7:
      setStereoSeparation(a);
      break;
    case 8:
      setChannelPan(a, b);
      break;
    case 9:
      setChannelMuted(a, b & 1);
      break;
    case 10:
      setSampleSilenced(a, b >> 4, b & 1);
      break;
    case 11:
      togglePause();
      break;
    case 12:
      setPanEffects(a & 1);
      break;
    case 13:
      setStopOnSpeedZero(a & 1);
      break;
    case 14:
      setAmigaLimits(a & 1);
      break;
    case 15:
      stopPlayback();
      break;
    case 16:
      startPlayback(a, b, 0);
      break;
    case 17:
      patternRows(a);
      break;
    case 18:
      sampleLength(a, b);
      break;
    default:
      setLineIn(a & 1);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine fuzz;
  if (size < 1) return 0;
  const std::size_t steps = data[0] % 9;
  const std::uint8_t amplification = data[0];
  if (size < 1 + 4 * steps) return 0;
  const std::uint8_t* script = data + 1;
  const std::size_t moduleAt = 1 + 4 * steps;
  fuzz.writeFile("FUZZ.S3M", data + moduleAt, size - moduleAt);
  setCardPort(0x220);
  setCardDma(0);
  setCardIrq(5);
  if (loadModule("FUZZ.S3M", 0, 1) != loadOk || song.formatKind != formatS3m) {
    freeModule();
    return 0;
  }
  startPlayback(amplification, 36, 0);
  for (std::size_t s = 0; s < steps; ++s) {
    const std::uint8_t* step = script + 4 * s;
    runInterrupts(fuzz.machine(), (step[0] + 1) * 16);
    operate(step[1], step[2], step[3]);
    for (std::uint16_t c = 0; c < 32; ++c) {
      if (channelLevel(c) > 64) std::abort();
      channelSample(c);
    }
    currentOrder();
    currentRow();
  }
  runInterrupts(fuzz.machine(), 256);
  freeModule();
  return 0;
}
