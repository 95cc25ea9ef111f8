// Where the host takes the sound card's output from.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine.h"

namespace host {

// Stereo frames (left, right, 16-bit) as the card made them, at its rate.
using SoundSink =
    std::function<void(const std::int16_t* stereo, std::size_t frames, double rateHz)>;

// Sends the card's output to `sink` from now on. The sink is called with the
// machine's bus lock held, on whichever thread made the card render.
void connectCardSound(platform::Machine& machine, SoundSink sink);

// Inside the sink: the moment at which the frames just handed over end.
platform::Time cardSoundEnd(platform::Machine& machine);

}  // namespace host
