// The web page's program: the show on the emulated PC, in WebAssembly. The
// page's worker (show-worker.js) calls webShowRun once and answers through the
// functions below, which reach its `showPage` object. A wait in play is the
// one place where the show's thread gives the browser back its event loop:
// the show's blocking code is suspended there and resumed (Asyncify), so the
// show's code runs unchanged and needs neither threads nor shared memory.
#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "demo/main_sequence.h"
#include "host/frame_image.h"
#include "host/web/page_run.h"
#include "player/replay/queries.h"

namespace {

// clang-format off
EM_JS(void, pageFrame, (double index, double seconds, int order, int row,
                        const std::uint8_t* pixels, int pixelBytes,
                        const std::uint8_t* dac, int dacBytes), {
  showPage.frame(index, seconds, order, row, HEAPU8.subarray(pixels, pixels + pixelBytes),
                 HEAPU8.subarray(dac, dac + dacBytes));
});
EM_JS(void, pageSameFrame, (double index, double seconds, int order, int row), {
  showPage.sameFrame(index, seconds, order, row);
});
EM_JS(void, pageFrameRgb, (double index, double seconds, int order, int row,
                           const std::uint8_t* rgb, int rgbBytes), {
  showPage.frameRgb(index, seconds, order, row, HEAPU8.subarray(rgb, rgb + rgbBytes));
});
EM_JS(void, pageStep, (int step, double seconds), { showPage.step(step, seconds); });
EM_JS(void, pageReached, (double seconds), { showPage.reached(seconds); });
EM_JS(int, pageStopRequested, (), { return showPage.stopRequested() ? 1 : 0; });
EM_JS(int, pageReduceFlashing, (), { return showPage.reduceFlashing ? 1 : 0; });
EM_JS(void, pageSound, (const float* stereo, int frames), {
  showPage.sound(HEAPF32.subarray(stereo >> 2, (stereo >> 2) + 2 * frames));
});
EM_JS(void, pageText, (const char* text, int length, double seconds), {
  showPage.text(UTF8ToString(text, length), seconds);
});
EM_JS(void, pageProgress, (double frames), { showPage.progress(frames); });
EM_JS(double, pageHeard, (), { return showPage.heardSeconds(); });
EM_ASYNC_JS(void, pageWait, (double seconds), { await showPage.waitUntilHeard(seconds); });
EM_JS(int, pageKeys, (std::uint8_t* bytes, int room), {
  return showPage.takeKeys(HEAPU8.subarray(bytes, bytes + room));
});
EM_JS(void, pageEnd, (int exitCode, double frames, double seconds, const char* hashes), {
  showPage.end(exitCode, frames, seconds, UTF8ToString(hashes));
});
EM_JS(void, pageError, (const char* text), { showPage.error(UTF8ToString(text)); });
// clang-format on

class WorkerLink : public host::web::PageLink {
 public:
  void frame(std::int64_t index, const platform::Frame& frame,
             host::ShowPosition position) override {
    pageFrame(static_cast<double>(index), host::web::toSeconds(frame.time), position.order,
              position.row, frame.pixels, static_cast<int>(platform::screenBytes), frame.dac,
              static_cast<int>(platform::dacBytes));
  }
  void sameFrame(std::int64_t index, const platform::Frame& frame,
                 host::ShowPosition position) override {
    pageSameFrame(static_cast<double>(index), host::web::toSeconds(frame.time), position.order,
                  position.row);
  }
  void frameRgb(std::int64_t index, const platform::Frame& frame, const std::uint8_t* rgb,
                host::ShowPosition position) override {
    pageFrameRgb(static_cast<double>(index), host::web::toSeconds(frame.time), position.order,
                 position.row, rgb, static_cast<int>(host::rgbFrameBytes));
  }
  void step(int step, double seconds) override { pageStep(step, seconds); }
  void reached(double seconds) override { pageReached(seconds); }
  bool stopRequested() override { return pageStopRequested() != 0; }
  bool reduceFlashing() override { return pageReduceFlashing() != 0; }
  void sound(const float* stereo, std::size_t frames) override {
    if (frames > 0) pageSound(stereo, static_cast<int>(frames));
  }
  void text(std::string_view utf8, double seconds) override {
    pageText(utf8.data(), static_cast<int>(utf8.size()), seconds);
  }
  void progress(std::int64_t frames) override { pageProgress(static_cast<double>(frames)); }
  double heardSeconds() override { return pageHeard(); }
  void waitUntilHeard(double seconds) override { pageWait(seconds); }
  std::vector<std::uint8_t> takeKeys() override {
    std::uint8_t bytes[64];
    const int n = pageKeys(bytes, sizeof bytes);
    return std::vector<std::uint8_t>(bytes, bytes + n);
  }
};

}  // namespace

// play: 1 to play with sound at soundRate, 0 for a test run of frameLimit
// frames (0: the whole show) drawing frame drawFrame (negative: none) and
// keeping the hash lines of the first hashLines (0: all).
// timeOfDay "" or HH:MM:SS.hh; escPresses "" or a comma-separated list.
// Playing, toStep 1..21 goes there first (0: from power-on).
extern "C" EMSCRIPTEN_KEEPALIVE void webShowRun(int play, double frameLimit, double drawFrame,
                                                double hashLines, const char* timeOfDay,
                                                const char* escPresses, double soundRate,
                                                int toStep) {
  host::web::PageOptions options;
  options.show.run.dataDir = "/data";
  if (*timeOfDay) options.show.run.timeOfDay = timeOfDay;
  try {
    options.show.escPresses = host::web::parseSecondsList(escPresses);
  } catch (const std::exception&) {
    pageError(("esc: not a list of seconds: " + std::string(escPresses)).c_str());
    return;
  }
  options.play = play != 0;
  options.frameLimit = static_cast<std::int64_t>(frameLimit);
  options.hashLines = static_cast<std::int64_t>(hashLines);
  if (drawFrame >= 0) options.drawFrame = static_cast<std::int64_t>(drawFrame);
  options.soundRateHz = soundRate;
  options.toStep = toStep;
  WorkerLink link;
  try {
    const host::PositionQuery position = [] {
      return host::ShowPosition{currentOrder(), currentRow()};
    };
    const host::web::PageRunEnd end = host::web::runOnPage(
        options, [] { demoMain(); }, position, link);
    pageEnd(end.end.exitCode, static_cast<double>(end.frames), end.seconds, end.hashes.c_str());
  } catch (const std::exception& e) {
    pageError(e.what());
  }
}
