#include "demo/music_queries.h"

#include "demo/timeline.h"
#include "player/replay/replay_state.h"

namespace {

void nothing() {}

constexpr MusicQueries playerQueries{::currentOrder,  ::currentRow, ::channelLevel,
                                     ::channelSample, ::escapeDown, nothing};

}  // namespace

MusicQueries music = playerQueries;

void usePlayerQueries() {
  music = playerQueries;
}
