#include "host/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace host {

namespace {

constexpr std::array stopSignals = {SIGINT, SIGTERM};

// A signal handler reaches nothing but static state: the pipe that wakes the
// watcher, the first signal that came, and the handlers it replaced.
int wakeWrite = -1;
std::atomic<int> firstSignal{0};
std::array<struct sigaction, stopSignals.size()> previous{};
struct sigaction previousPipe {};
static_assert(std::atomic<int>::is_always_lock_free, "set inside a signal handler");

void wake(int signal) {
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  const auto byte = static_cast<unsigned char>(signal);
  if (wakeWrite >= 0) {
    const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    static_cast<void>(ignored);
  }
}

void onStopSignal(int signal) {
  const int saved = errno;
  wake(signal);
  errno = saved;
}

// A broken pipe on standard output or standard error ends the run; on any
// other pipe (ffmpeg's) the write fails with EPIPE and its writer says why.
void onBrokenPipe(int signal) {
  const int saved = errno;
  pollfd standard[2] = {{STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (::poll(standard, 2, 0) > 0 &&
      ((standard[0].revents | standard[1].revents) & (POLLERR | POLLHUP)) != 0) {
    wake(signal);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  firstSignal.store(0);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for signals");
  wakeRead_ = fds[0];
  wakeWrite = fds[1];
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
  // Every broken pipe comes here, however many: the writes go on failing
  // with EPIPE while the run ends.
  struct sigaction pipeAction {};
  pipeAction.sa_handler = onBrokenPipe;
  sigemptyset(&pipeAction.sa_mask);
  pipeAction.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &pipeAction, &previousPipe);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < stopSignals.size(); ++i) {
    sigaction(stopSignals[i], &previous[i], nullptr);
  }
  sigaction(SIGPIPE, &previousPipe, nullptr);
  const unsigned char done = 0;
  const ssize_t ignored = ::write(wakeWrite, &done, 1);
  static_cast<void>(ignored);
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
    std::lock_guard lock(mutex_);
    if (machine_) machine_->stop();
  }
}

void StopSignals::outputClosed() {
  wake(SIGPIPE);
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
  if (machine_ && firstSignal.load() != 0) machine_->stop();
}

std::optional<int> StopSignals::signal() const {
  const int s = firstSignal.load();
  return s != 0 ? std::optional<int>(s) : std::nullopt;
}

std::optional<int> StopSignals::exitCode() const {
  const auto s = signal();
  return s ? std::optional<int>(128 + *s) : std::nullopt;
}

const char* StopSignals::describe(int signal) {
  if (signal == SIGPIPE) return "standard output closed (broken pipe)";
  return signal == SIGINT ? "interrupted (SIGINT)" : "terminated (SIGTERM)";
}

}  // namespace host
