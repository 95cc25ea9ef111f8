/*
 * Connects the scenes' queries to the replay and keyboard; the empty endTestDone lets sceneEnds
 * call it without a null test.
 */
#include "demo/music_queries.h"

#include "demo/scene_helpers.h"
#include "player/replay/queries.h"

namespace {

void nothing() {}

constexpr MusicQueries playerQueries{::currentOrder,  ::currentRow, ::channelLevel,
                                     ::channelSample, ::escapeDown, nothing};

}  // namespace

MusicQueries music = playerQueries;

void usePlayerQueries() {
  music = playerQueries;
}
