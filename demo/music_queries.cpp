#include "demo/music_queries.h"

#include "demo/timeline.h"

namespace {

// The player's answers before any song was started: order 0, row 0, silence.
std::uint8_t idleOrder() {
  return 0;
}
std::uint8_t idleRow() {
  return 0;
}
std::uint8_t idleChannel(std::uint16_t) {
  return 0;
}
void nothing() {}

constexpr MusicQueries playerQueries{idleOrder,   idleRow,    idleChannel,
                                     idleChannel, escapeDown, nothing};

}  // namespace

MusicQueries music = playerQueries;

void usePlayerQueries() {
  music = playerQueries;
}
