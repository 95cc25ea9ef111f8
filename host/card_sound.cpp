#include "host/card_sound.h"

#include <mutex>

namespace host {

void connectCardSound(platform::Machine& machine, SoundSink sink) {
  std::lock_guard lock(machine.busLock());
  machine.gf1().setAudioSink(std::move(sink));
}

platform::Time cardSoundEnd(platform::Machine& machine) {
  const platform::Gf1& card = machine.gf1();
  return card.frameTime(card.frameCount());
}

}  // namespace host
