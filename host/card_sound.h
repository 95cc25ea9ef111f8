// Where the host takes the sound card's output from.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine.h"

namespace host {

// Stereo frames (left, right, 16-bit) as the card made them, at its rate.
using SoundSink =
    std::function<void(const std::int16_t* stereo, std::size_t frames, double rateHz)>;

// Sends the card's output to `sink` from now on, once every frame made before
// has reached the previous sink. The sink is called with the machine's bus
// lock held, on whichever thread made the card render; with the mixing on a
// thread of its own (Machine::Config::mixOnOwnThread), on that thread, behind
// the machine (Machine::drainAudio() catches up).
void connectCardSound(platform::Machine& machine, SoundSink sink);

// Inside the sink: the moment at which the frames just handed over end.
platform::Time cardSoundEnd(platform::Machine& machine);

// A sink connected for the object's lifetime. A card that mixes on a thread
// of its own may call the sink until it is taken off, so it must come off
// before what the sink writes to goes, however the run ends.
class CardSoundConnection {
 public:
  CardSoundConnection(platform::Machine& machine, SoundSink sink);
  // Takes the sink off; an error of the sink's is dropped here, as the run
  // is unwinding from another.
  ~CardSoundConnection();
  CardSoundConnection(const CardSoundConnection&) = delete;
  CardSoundConnection& operator=(const CardSoundConnection&) = delete;

  // Takes the sink off once it has every frame; throws what it threw.
  void close();

 private:
  platform::Machine& machine_;
  bool connected_ = true;
};

}  // namespace host
