// The show on the web page: its program on a machine in emulated time, in one
// of the page's two ways.
//
// Play: the machine runs ahead of what the page has heard by a short lead and
// then waits for the sound to catch up, so the sound's clock paces the show
// and picture and sound cannot drift apart; every frame goes to the page, the
// card's output goes to the page at the page's rate, keys reach the emulated
// keyboard at the frame after they came.
//
// Test: the machine runs as fast as it can, as `demo --hashes` runs it; one
// hash line per frame, the run stops after the frames asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/show_options.h"
#include "host/show_position.h"
#include "host/show_run.h"
#include "host/web/page_link.h"

namespace host::web {

struct PageOptions {
  // The data folder, the time of day, scripted Esc presses and length.
  ShowOptions show;
  bool play = false;
  // Test: how many frames to run (0: to the show's end), which one to draw,
  // and how many hash lines to keep (0: one for every frame run).
  std::int64_t frameLimit = 0;
  std::int64_t hashLines = 0;
  std::optional<std::int64_t> drawFrame;
  // Play: the page's sound rate, and how far the show may run ahead of what
  // has been heard (sound made and not yet played).
  double soundRateHz = 48000;
  double leadSeconds = 0.2;
  // Play: go first, in emulated time as fast as it goes and silent, to the
  // start of this timeline step (1..21; 0 plays from power-on), then play.
  int toStep = 0;
};

struct PageRunEnd {
  ProgramEnd end;
  std::int64_t frames = 0;
  std::string hashes;  // test: "index order row hash" lines, as demo --hashes writes them
  double seconds = 0;  // emulated time at the end
};

// Runs the program on this thread until it ends or the frames are done.
// Failures of the machine (a data folder that is not there) propagate.
PageRunEnd runOnPage(const PageOptions& options, const Program& program,
                     const PositionQuery& position, PageLink& page);

// "5,12.5": the seconds of emulated time of the page's &esc=, each from 0 to
// maxOptionSeconds as --press-esc-at takes them; throws
// std::invalid_argument naming the first that is not.
std::vector<double> parseSecondsList(std::string_view text);

// Emulated seconds of a clock time.
double toSeconds(platform::Time t);

}  // namespace host::web
