// Where the song is, as the show's own queries answer it (the player's
// current order position and row). The host reads it for the hash lines and
// the progress line, never to steer anything.
#pragma once

#include <functional>

namespace host {

struct ShowPosition {
  int order = 0;
  int row = 0;
};

using PositionQuery = std::function<ShowPosition()>;

}  // namespace host
