/*
 * Carries a signal out of its handler through a pipe: the handler writes the signal number as one
 * byte, and a watcher thread reads it, records it and stops the attached machine. The mutex guards
 * the machine pointer, which an Attachment sets and clears. A zero byte from the destructor ends
 * the watcher.
 */
#include "host/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace host {

namespace {

constexpr std::array stopSignals = {SIGINT, SIGTERM};

// A signal handler reaches nothing but static state: the pipe that wakes the
// watcher, and the handlers it replaced.
int wakeWrite = -1;
std::array<struct sigaction, stopSignals.size()> previous{};

void onStopSignal(int signal) {
  // The handler can interrupt code that is about to read errno, and write may change it.
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  if (wakeWrite >= 0) {
    const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    static_cast<void>(ignored);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for signals");
  wakeRead_ = fds[0];
  wakeWrite = fds[1];
  // The pipe and its reader exist before the handlers are installed, so even an immediate signal
  // is received.
  watcher_ = std::thread([this] { watch(); });
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;  // a second signal ends the process at once
  for (std::size_t i = 0; i < stopSignals.size(); ++i) {
    sigaction(stopSignals[i], &action, &previous[i]);
    // A signal the parent ignores stays ignored, as a background job of a
    // script ignores the terminal's Ctrl+C.
    if (previous[i].sa_handler == SIG_IGN) sigaction(stopSignals[i], &previous[i], nullptr);
  }
}

StopSignals::~StopSignals() {
  // The old handlers return before the pipe goes away, so later signals no longer lead to it.
  for (std::size_t i = 0; i < stopSignals.size(); ++i) {
    sigaction(stopSignals[i], &previous[i], nullptr);
  }
  const unsigned char done = 0;
  const ssize_t ignored = ::write(wakeWrite, &done, 1);
  static_cast<void>(ignored);
  // The watcher reads from wakeRead_, so it must have ended before that descriptor is closed.
  watcher_.join();
  ::close(wakeWrite);
  wakeWrite = -1;
  ::close(wakeRead_);
}

void StopSignals::watch() {
  for (;;) {
    unsigned char byte = 0;
    const auto n = ::read(wakeRead_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == 0) return;
    int none = 0;
    // Only the first signal is recorded; the exchange fails once signal_ is non-zero.
    signal_.compare_exchange_strong(none, byte);
    std::lock_guard lock(mutex_);
    // Stopping under the lock means an Attachment cannot finish its destructor, and let the
    // machine go, in the middle of this call.
    if (machine_) machine_->stop();
  }
}

StopSignals::Attachment::Attachment(StopSignals& signals, platform::Machine& machine)
    : signals_(signals) {
  signals_.stopOnSignal(&machine);
}

StopSignals::Attachment::~Attachment() {
  signals_.stopOnSignal(nullptr);
}

void StopSignals::stopOnSignal(platform::Machine* machine) {
  std::lock_guard lock(mutex_);
  machine_ = machine;
  // Catches a signal that came with no machine attached. The watcher stores the number before it
  // takes the lock, so one side or the other sees both signal and machine.
  if (machine_ && signal_.load() != 0) machine_->stop();
}

std::optional<int> StopSignals::signal() const {
  const int s = signal_.load();
  return s != 0 ? std::optional<int>(s) : std::nullopt;
}

std::optional<int> StopSignals::exitCode() const {
  const auto s = signal();
  return s ? std::optional<int>(128 + *s) : std::nullopt;
}

const char* StopSignals::describe(int signal) {
  return signal == SIGINT ? "interrupted (SIGINT)" : "terminated (SIGTERM)";
}

}  // namespace host
