/*
 * Times the presents of a run and the age of the process. The environment is asked once, in the
 * constructor; the first present notes its time and prints at once, and the destructor prints the
 * total and the rate. The age comes from Linux's /proc and the boot clock, or else from a time
 * point taken when this code was initialised.
 */
#include "host/present_log.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace host {

namespace {

const auto loaded = std::chrono::steady_clock::now();

// /proc/self/stat: field 22 is the start in clock ticks since boot; field 2,
// the command's name in parentheses, may itself hold spaces and parentheses.
std::optional<double> kernelSecondsSinceStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  const auto nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  // The text now begins at field 3, so nineteen reads skip fields 3 to 21 and the next one gets
  // field 22.
  for (int i = 3; i < 22; ++i) fields >> field;
  unsigned long long startTicks = 0;
  timespec now{};
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  // CLOCK_BOOTTIME goes on counting while the system is suspended, as the kernel's start time
  // does; CLOCK_MONOTONIC would come out short after a suspend.
  if (!(fields >> startTicks) || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
    return std::nullopt;
  const double seconds = static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
  return seconds - static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond);
}

}  // namespace

double secondsSinceProcessStart() {
  if (const auto seconds = kernelSecondsSinceStart()) return *seconds;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - loaded).count();
}

PresentLog::PresentLog(std::FILE* out) : out_(std::getenv("SHOW_PRESENT_LOG") ? out : nullptr) {}

PresentLog::~PresentLog() {
  if (!out_ || presents_ == 0) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - first_).count();
  // The rate counts the gaps between presents: 141 presents in 2 s make 140 gaps, so 70.0 a
  // second.
  std::fprintf(out_, "demo: %lld frames presented in %.1f s, %.1f a second\n",
               static_cast<long long>(presents_), seconds,
               seconds > 0 ? static_cast<double>(presents_ - 1) / seconds : 0.0);
}

void PresentLog::count() {
  if (presents_++ > 0) return;
  first_ = Clock::now();
  std::fprintf(out_, "demo: first frame presented %.3f s after the process started\n",
               secondsSinceProcessStart());
  std::fflush(out_);
}

}  // namespace host
