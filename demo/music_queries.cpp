/*
 * Binds the scenes' queries to the player and the keyboard port through one replaceable table,
 * whose end-test hook is an empty function, so callers need no null check.
 */
#include "demo/music_queries.h"

#include "platform/pc.h"
#include "player/replay/queries.h"

namespace {

constexpr std::uint16_t keyboardData = 0x60;
constexpr std::uint8_t escapeMakeCode = 0x01;

void nothing() {}

constexpr MusicQueries playerQueries{::currentOrder,  ::currentRow, ::channelLevel,
                                     ::channelSample, ::escapeDown, nothing};

}  // namespace

MusicQueries music = playerQueries;

bool escapeDown() {
  return pc::inPort8(keyboardData) == escapeMakeCode;
}

void usePlayerQueries() {
  music = playerQueries;
}
