// The scenes of steps 10 to 21 that are drawn by rows and spans, each against
// a plain per-pixel reading of what it draws, over frames of changing levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/extended_math.h"
#include "demo/main_sequence.h"
#include "demo/scene_helpers.h"
#include "demo/scenes/column_reveal_scene.h"
#include "demo/scenes/diamond_scene.h"
#include "demo/scenes/level_bar_scene.h"
#include "demo/scenes/ring_warp_scenes.h"
#include "demo/show_state.h"
#include "demo/timeline.h"
#include "screen/primitives.h"
#include "tests/demo/scene_fixture.h"

namespace {

using scenetest::line;

// Frames whose levels change on every channel, all inside order `order`, then
// one frame past it.
std::vector<lab::ScriptLine> changingLevels(int order, int frames) {
  // One entry more than `frames`: the last line carries `order + 1`, the order past the end.
  // Levels stay within 0 to 64 through the modulus, so frame 0 gives channel 0 the level 5 and
  // channel 6 the level 6 (71 mod 65).
  std::vector<lab::ScriptLine> script;
  for (int f = 0; f <= frames; ++f) {
    lab::ScriptLine l = line(f < frames ? order : order + 1);
    for (int c = 0; c < 16; ++c)
      l.levels[c] = static_cast<std::uint8_t>((f * 23 + c * 11 + 5) % 65);
    script.push_back(l);
  }
  return script;
}

// Compares a scene with a slow drawing that sets pixels one by one. The expected picture is built
// at the end test, so it reads the phases as they stand once the scene has drawn that frame.
class PerPixel : public scenetest::SceneTest {
 protected:
  // Runs `scene`; at every end test `expected` draws the frame plainly into a
  // zeroed 64000-byte picture from the levels of that frame, and the screen
  // must match it.
  void check(
      void (*scene)(std::uint8_t), int order,
      const std::function<void(std::vector<std::uint8_t>&, const lab::ScriptLine&)>& expected) {
    const auto script = changingLevels(order, 4);
    std::size_t frame = 0;
    // `run` gets its own copy of the script, so `script[frame]` stays readable here and `frame`
    // keeps step with the line being played.
    run(scene, static_cast<std::uint8_t>(order), script, [&] {
      std::vector<std::uint8_t> picture(64000, 0);
      expected(picture, script[frame]);
      int wrong = 0;
      for (int i = 0; i < 64000; ++i) wrong += picture[i] != screen[i];
      EXPECT_EQ(wrong, 0) << "frame " << frame;
      ++frame;
    });
    // A scene that stops early or draws an extra frame fails here, even if its pictures were
    // right.
    EXPECT_EQ(frame, script.size());
  }
};

TEST_F(PerPixel, RingScene) {
  timelineSteps[15].prepare();
  phase1 = 1000;
  bool first = true;
  check(ringScene, 110, [&](std::vector<std::uint8_t>& out, const lab::ScriptLine&) {
    for (int y = 0; y < 200; ++y) {
      // The row's wave index is shifted by 319, the last column, except on row 0 of the first
      // frame, where it is 0. `first` is cleared after that frame, so later frames use 319 on row
      // 0 too.
      const int k = first && y == 0 ? 0 : 319;
      const int dy = std::abs(y - 100 + waveTable1[(y + phase1 + k) % 256]);
      for (int x = 0; x < 320; ++x) {
        const int dx = std::abs(x - 160 + waveTable2[(x + y + phase2) % 256]);
        // The distance is rounded before the comparison, so the disc takes in squared distances up
        // to 2450 (root 49.497, rounded to 49) and leaves out 2451 (49.507, rounded to 50).
        if (roundEven(sqrtl(static_cast<long double>(dy * dy + dx * dx))) < 50)
          out[y * 320 + x] = 63;
      }
    }
    first = false;
  });
}

TEST_F(PerPixel, WarpScene) {
  timelineSteps[16].prepare();
  check(warpScene, 120, [](std::vector<std::uint8_t>& out, const lab::ScriptLine&) {
    // Masking keeps the index within 0 to 255 even when the sum is negative: -1 reads entry 255,
    // where a remainder would stay at -1.
    const auto w = [](int i) { return waveTable1[i & 0xFF]; };
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int a = w(phase2 + x);
        const int b = w(phase1 + x + 1 + a);
        const int c = w(phase2 + y);
        if (w(phase1 + y + x + c + b) > 20) out[y * 320 + x] = 63;
      }
    }
  });
}

TEST_F(PerPixel, DiamondScene) {
  // Home centres of the twelve diamonds. Those at y -60 and 260 lie off the screen, but with a
  // radius of 80 their tips still reach rows 20 and 180.
  const int hx[12] = {80, 80, 0, 0, 0, 240, 240, 320, 320, 320, 160, 160};
  const int hy[12] = {20, 180, 100, -60, 260, 20, 180, 100, -60, 260, -60, 260};
  phase1 = 500;
  check(diamondScene, 0, [&](std::vector<std::uint8_t>& out, const lab::ScriptLine& l) {
    std::fill(out.begin(), out.end(), 63);
    const int sum = l.levels[7] + l.levels[6];
    // The swing grows with the square of the two levels: frame 0 has 17 + 6 = 23, and 529 >> 6
    // gives a circle of radius 8.
    const int s = (sum * sum) >> 6;
    for (int j = 0; j < 12; ++j) {
      const long double angle = static_cast<long double>(phase1) / 6 + j;
      const int cx = hx[j] + roundEven(s * sinl(angle));
      const int cy = hy[j] + roundEven(s * cosl(angle));
      // `r` runs from the tips (0) to the widest row (80), where the upper and lower halves meet
      // at `cy`.
      for (int r = 0; r <= 80; ++r) {
        const int ya = cy + 80 - r;
        const int yb = cy - 80 + r;
        for (int c = 0; c <= r; ++c) {
          for (const auto& [x, y] :
               {std::pair{cx - c, ya}, {cx + c, ya}, {cx + c, yb}, {cx - c, yb}}) {
            // Clipping each point on both axes keeps a diamond that crosses the left or right edge
            // from spilling into a neighbouring row.
            if (x >= 0 && x <= 319 && y >= 0 && y <= 199) out[y * 320 + x] = 0;
          }
        }
      }
    }
  });
}

TEST_F(PerPixel, ColumnRevealScene) {
  timelineSteps[13].prepare();
  for (int i = 0; i < 64000; ++i)
    pictureBuffer[i] = static_cast<std::uint8_t>(i * 7 / 320 + i % 13);
  check(columnRevealScene, 90, [](std::vector<std::uint8_t>& out, const lab::ScriptLine& l) {
    const auto w = [](int i) { return waveTable1[i & 0xFF]; };
    for (int x = 0; x < 320; ++x) {
      const int a = w(2 * phase1 + 16 * x);
      const int i = (w(phase2) + phase2 + x + a) & 0xFF;
      // A higher level on channel 1 hides more columns: in frame 0 it is 16, so a column needs a
      // table value above 48. Rows stop at 198, which leaves the bottom row zero.
      if (waveTable1[255 - i] > 3 * l.levels[1]) {
        for (int y = 0; y <= 198; ++y) out[y * 320 + x] = pictureBuffer[y * 320 + x];
      }
    }
  });
}

TEST_F(PerPixel, LevelBarScene) {
  check(levelBarScene, 130, [](std::vector<std::uint8_t>& out, const lab::ScriptLine& l) {
    for (int ch = 0; ch < 4; ++ch) {
      // Level 16 gives h = 16, so rows 0 to 16 in colour 16; level 64 gives 256, which is cut to
      // row 199 and colour 63.
      const int h = l.levels[ch] * l.levels[ch] / 16;
      for (int x = 0; x <= 79; ++x) {
        for (int y = 0; y <= std::min(h, 199); ++y) {
          const int o = ch * 80 + y * 320 + x;
          // `63999 - o` is the point turned half round the screen centre, so channel 0 also fills
          // the bottom right block, which channel 3 shares from above. Where tall bars overlap,
          // the later channel wins, so the channel order matters.
          out[o] = out[63999 - o] = static_cast<std::uint8_t>(std::min(h, 63));
        }
      }
    }
  });
}

}  // namespace
