#include "demo/scenes/random_interlude.h"

#include "demo/scene_helpers.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/tile_zoom_scene.h"
#include "demo/scenes/triangle_scene.h"
#include "screen/primitives.h"

void randomInterlude(std::uint8_t endOrder) {
  do {
    if (nextRandom(3) == 0) sceneChoice = nextRandom(3);
    clearBuffer(backBuffer);
    waitRetrace();
    // Each routine runs its entry and exactly one frame: by now the song is
    // always past order 0.
    switch (sceneChoice) {
      case 0:
        uploadPalette();  // the picture's colours, which the other two overwrite
        tileZoomScene(0);
        break;
      case 1:
        triangleScene(0);
        break;
      case 2:
        diamondScene(0);
        break;
      default:
        break;  // only a state from outside holds another value: nothing is drawn
    }
  } while (!sceneEnds(endOrder));
}
