/*
 * Runs shell commands to look for the two tools and to collect output, and aborts the process from
 * a polling thread when a deadline passes before the guard is destroyed.
 */
#include "tests/host/ffmpeg_check.h"

#include <cstdio>
#include <cstdlib>

bool haveFfmpeg() {
  return std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
         std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

std::string capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// done_ is declared before thread_, so it is initialised before the thread first reads it.
Watchdog::Watchdog(std::chrono::seconds limit)
    : thread_([this, limit] {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done_.load()) {
          if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "the encoder stalled\n");
            std::abort();
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }) {}

Watchdog::~Watchdog() {
  // The flag must be set before the join, which may then wait out one 50 ms sleep.
  done_.store(true);
  thread_.join();
}
