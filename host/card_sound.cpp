/*
 * Swaps the machine's audio sink under its bus lock, and ties a sink to an object's lifetime so
 * that it comes off on the normal path and on unwinding alike.
 */
#include "host/card_sound.h"

#include <mutex>

namespace host {

void connectCardSound(platform::Machine& machine, SoundSink sink) {
  std::lock_guard lock(machine.busLock());
  machine.setAudioSink(std::move(sink));
}

platform::Time cardSoundEnd(platform::Machine& machine) {
  return machine.audioEnd();
}

CardSoundConnection::CardSoundConnection(platform::Machine& machine, SoundSink sink)
    : machine_(machine) {
  connectCardSound(machine_, std::move(sink));
}

CardSoundConnection::~CardSoundConnection() {
  if (!connected_) return;
  try {
    connectCardSound(machine_, nullptr);
  } catch (...) {  // the run ends with the error already on its way
  }
}

void CardSoundConnection::close() {
  // Cleared first, so a throw from the next line does not make the destructor try again.
  connected_ = false;
  connectCardSound(machine_, nullptr);
}

}  // namespace host
