/*
 * Ties the name of a scene to its routine and a short summary in one constant table, and answers
 * look-ups in both directions. A name leads to the table entry, whose run pointer a caller can
 * then call with an end order; a routine's address leads back to its name. The help text draws on
 * both: its first half walks the table, and its second half walks the show's timeline, which holds
 * only routine pointers, and turns them into names through the same table. The table is fixed at
 * compile time, so no call depends on an earlier one.
 */
#include "tools/demo-lab/scene_table.h"

#include <algorithm>
#include <iterator>
#include <string>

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
#include "demo/timeline.h"

namespace lab {

namespace {

// One line per scene.
constexpr NamedScene scenes[] = {
    {"mirrorWarpScene", mirrorWarpScene,
     "the picture through a lens mirrored about the centre column"},
    {"rippleScene", rippleScene, "circular waves through the picture, a square lit by channel 7"},
    {"blobScene", blobScene, "thirty soft spots on sine paths merging into white blobs"},
    {"stripScene", stripScene,
     "a 640 x 100 picture strip by strip, a square below lit by channel 7"},
    {"barScene", barScene, "a hundred horizontal bars coloured by nested wave look-ups"},
    {"wireScene", wireScene, "the crackling wire: a polyline drawn clean and twice jittered"},
    {"edgeWireScene", edgeWireScene, "the wire, with grey bars growing in from both edges"},
    {"tileZoomScene", tileZoomScene,
     "a kaleidoscope of the picture's corner at two breathing zooms"},
    {"coneThresholdScene", coneThresholdScene,
     "black and white warped patterns against a fixed threshold"},
    {"coneBandScene", coneBandScene, "black and white warped patterns against a sliding band"},
    {"stripeScene", stripeScene, "black and white stripes flowing with channel 6"},
    {"interferenceScene", interferenceScene, "horizontal and vertical bands crossed into greys"},
    {"diamondScene", diamondScene, "twelve black diamonds on white pulsing with channels 6 and 7"},
    {"triangleScene", triangleScene,
     "four white triangles on black swinging with channels 1 and 3"},
    {"logoScene", logoScene, "the logo over two white rectangles circling with channel 6"},
    {"crossingBarsScene", crossingBarsScene,
     "two and two black bars on white, white where they cross"},
    {"columnRevealScene", columnRevealScene, "the picture showing through in one-pixel columns"},
    {"jumpingSquareScene", jumpingSquareScene,
     "a white square on black jumping left with channels 5 and 7"},
    {"randomInterlude", randomInterlude,
     "frames of the tile zoom, triangles or diamonds at random"},
    {"ringScene", ringScene, "a wobbling white disc on black"},
    {"warpScene", warpScene, "white streaks of a sine folded into itself three times"},
    {"levelBarScene", levelBarScene,
     "a four-channel level meter, its bars mirrored about the centre"},
    {"flashScene", flashScene, "bands of the picture, flashed whole on loud notes of channel 1"},
};

}  // namespace

// The comparison is exact, including case, and the table is scanned from the top, so with two
// equal names the upper entry would win. An unknown name gives nullptr, which the caller must test
// before using run.
const NamedScene* findScene(std::string_view name) {
  const auto found = std::find_if(std::begin(scenes), std::end(scenes),
                                  [&](const NamedScene& scene) { return scene.name == name; });
  // The iterators of a plain array are pointers, so found can be returned as it is. It points into
  // the static table and stays valid for the whole run.
  return found == std::end(scenes) ? nullptr : found;
}

// Compares function addresses, so a routine is found only if that very function stands in the
// table. One that is missing reads as "?", which keeps the step listing complete when a timeline
// scene has no entry here.
std::string_view sceneName(void (*run)(std::uint8_t endOrder)) {
  const auto found = std::find_if(std::begin(scenes), std::end(scenes),
                                  [&](const NamedScene& scene) { return scene.run == run; });
  return found == std::end(scenes) ? std::string_view("?") : found->name;
}

std::string sceneList() {
  std::string text = "scenes (demo-lab scene NAME END_ORDER):\n";
  for (const NamedScene& scene : scenes) {
    // Pads the name to 20 columns so that the summaries line up: "barScene" has 8 letters and gets
    // 12 spaces. The subtraction is unsigned, so a name must not be longer than 20 characters;
    // otherwise the count wraps to a huge value and the string constructor throws.
    text += "  " + std::string(scene.name) + std::string(20 - scene.name.size(), ' ') +
            std::string(scene.summary) + "\n";
  }
  text += "steps (demo-lab step K): each its preparation, then its scenes to their last orders\n";
  // Steps are numbered from 1 for the user while the array starts at 0, hence the k - 1 below.
  for (int k = 1; k <= timelineStepCount; ++k) {
    const TimelineStep& step = timelineSteps[k - 1];
    // One digit and three spaces take as much room as two digits and two spaces, so the scene
    // names start in the same column up to step 99.
    std::string line = "  " + std::to_string(k) + (k < 10 ? "   " : "  ") +
                       std::string(sceneName(step.first.run)) + " to order " +
                       std::to_string(step.first.endOrder);
    // A null second routine marks a step with a single scene; its end order is then not printed.
    if (step.second.run != nullptr) {
      line += ", then " + std::string(sceneName(step.second.run)) + " to order " +
              std::to_string(step.second.endOrder);
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace lab
