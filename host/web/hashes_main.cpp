// The page's test run as a plain program, for a processor the native build
// is not made for: the show in emulated time, as `demo --hashes` runs it, its
// hash lines on standard output and what the show prints on standard error.
//
//   show-hashes DATA_DIR FRAMES [HH:MM:SS.hh]
//
// FRAMES 0 runs the whole show; the time of day is the page's test default
// unless given.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "demo/main_sequence.h"
#include "host/web/page_run.h"
#include "player/replay/queries.h"

namespace {

class QuietLink : public host::web::PageLink {
 public:
  void frame(std::int64_t, const platform::Frame&, host::ShowPosition) override {}
  void sound(const float*, std::size_t) override {}
  void text(std::string_view utf8, double) override {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  }
  void progress(std::int64_t) override {}
  double heardSeconds() override { return 0; }
  void waitUntilHeard(double) override {}
  std::vector<std::uint8_t> takeKeys() override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || std::string_view(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: show-hashes DATA_DIR FRAMES [HH:MM:SS.hh]\n");
    return argc >= 2 && std::string_view(argv[1]) == "--help" ? 0 : 2;
  }
  host::web::PageOptions options;
  options.show.run.dataDir = argv[1];
  if (argc == 4) options.show.run.timeOfDay = argv[3];
  try {
    options.frameLimit = std::stoll(argv[2]);
  } catch (const std::exception&) {
    std::fprintf(stderr, "show-hashes: FRAMES is not a number: %s\n", argv[2]);
    return 2;
  }
  QuietLink link;
  try {
    const host::PositionQuery position = [] {
      return host::ShowPosition{currentOrder(), currentRow()};
    };
    const host::web::PageRunEnd end = host::web::runOnPage(
        options, [] { demoMain(); }, position, link);
    std::fwrite(end.hashes.data(), 1, end.hashes.size(), stdout);
    return end.end.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "show-hashes: %s\n", e.what());
    return 1;
  }
}
