#include "host/card_sound.h"

namespace host {

void connectCardSound(platform::Machine&, SoundSink) {}

}  // namespace host
