/*
 * Maps scene names to the functions that run them, through one constant table. findScene() gives
 * the command line its lookup and namedScenes() exposes the whole table; both hand out views of
 * the same static storage, so nothing is copied or freed. A scene can be listed only if it fits
 * the shared signature, taking the end order as a byte and returning nothing.
 */
#include "tools/demo-lab/scene_table.h"

#include <algorithm>
#include <iterator>

#include "demo/scenes/bar_scene.h"
#include "demo/scenes/blob_scene.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/cone_scenes.h"
#include "demo/scenes/crossing_bars_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/flash_scene.h"
#include "demo/scenes/interference_scene.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/level_bar_scene.h"
#include "demo/scenes/logo_scene.h"
#include "demo/scenes/mirror_warp_scene.h"
#include "demo/scenes/random_interlude.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "demo/scenes/ripple_scene.h"
#include "demo/scenes/strip_scene.h"
#include "demo/scenes/stripe_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "demo/scenes/wire_scene.h"

namespace lab {

namespace {

// One line per scene.
constexpr NamedScene scenes[] = {
    {"mirrorWarpScene", mirrorWarpScene},
    {"rippleScene", rippleScene},
    {"blobScene", blobScene},
    {"stripScene", stripScene},
    {"barScene", barScene},
    {"wireScene", wireScene},
    {"edgeWireScene", edgeWireScene},
    {"tileZoomScene", tileZoomScene},
    {"coneThresholdScene", coneThresholdScene},
    {"coneBandScene", coneBandScene},
    {"stripeScene", stripeScene},
    {"interferenceScene", interferenceScene},
    {"diamondScene", diamondScene},
    {"triangleScene", triangleScene},
    {"logoScene", logoScene},
    {"crossingBarsScene", crossingBarsScene},
    {"columnRevealScene", columnRevealScene},
    {"jumpingSquareScene", jumpingSquareScene},
    {"randomInterlude", randomInterlude},
    {"ringScene", ringScene},
    {"warpScene", warpScene},
    {"levelBarScene", levelBarScene},
    {"flashScene", flashScene},
};

}  // namespace

// The span stays valid for the whole program, because the table has static storage. Its order is
// that of the table.
std::span<const NamedScene> namedScenes() {
  return scenes;
}

// The match is exact, including case: "ringScene" is found, "ringscene" and an empty name are not.
// The result points into the table, so the caller must not delete it.
const NamedScene* findScene(std::string_view name) {
  const auto found = std::find_if(std::begin(scenes), std::end(scenes),
                                  [&](const NamedScene& scene) { return scene.name == name; });
  // For a plain array the iterator is already a pointer, so a hit is returned as it is and the end
  // position becomes null.
  return found == std::end(scenes) ? nullptr : found;
}

}  // namespace lab
