#include "tools/s3mplay/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace replaytool {

namespace {

// A signal handler can reach nothing but static state: the one session's
// terminal settings live here, and only one TerminalKeys exists at a time.
constexpr int terminalFd = STDIN_FILENO;
constexpr std::array endingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

termios cookedMode{};
termios rawMode{};
std::atomic<bool> rawActive{false};
bool stopHandled = false;  // the Ctrl+Z handler is ours
std::atomic<int> endingSignal{0};
std::array<struct sigaction, endingSignals.size()> previousEnding{};
struct sigaction previousStop {};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handlers use these atomics");

void restoreTerminal() {
  if (rawActive) tcsetattr(terminalFd, TCSANOW, &cookedMode);
}

void onEndingSignal(int signal) {
  const int savedErrno = errno;
  restoreTerminal();
  endingSignal = signal;
  errno = savedErrno;
}

void installStopHandler();

// Ctrl+Z: the shell gets the terminal as it was; raw again on continuing.
void onStop(int) {
  const int savedErrno = errno;
  restoreTerminal();
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);  // the process stops here until it is continued
  if (rawActive) tcsetattr(terminalFd, TCSANOW, &rawMode);
  installStopHandler();
  errno = savedErrno;
}

void installStopHandler() {
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_flags = SA_NODEFER;  // the raised stop must act inside the handler
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace

std::vector<Key> parseKeys(std::string_view bytes) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char b = bytes[i];
    if (b == '\x1b' && i + 2 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      if (bytes[i + 2] == 'D') keys.push_back(Key::previousOrder);
      if (bytes[i + 2] == 'C') keys.push_back(Key::nextOrder);
      i += 2;
    } else if (b == ' ') {
      keys.push_back(Key::pause);
    } else if (b == 'n' || b == 'N') {
      keys.push_back(Key::nextFile);
    } else if (b == 'q' || b == 'Q') {
      keys.push_back(Key::quit);
    }
  }
  return keys;
}

TerminalKeys::TerminalKeys() {
  endingSignal = 0;
  for (std::size_t i = 0; i < endingSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESETHAND;  // a second signal ends the program at once
    sigemptyset(&action.sa_mask);
    sigaction(endingSignals[i], &action, &previousEnding[i]);
  }
  if (isatty(terminalFd) && tcgetattr(terminalFd, &cookedMode) == 0) {
    rawMode = cookedMode;
    rawMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;
    sigaction(SIGTSTP, nullptr, &previousStop);
    installStopHandler();
    stopHandled = true;
    rawActive = tcsetattr(terminalFd, TCSANOW, &rawMode) == 0;
  }
}

TerminalKeys::~TerminalKeys() {
  restoreTerminal();
  rawActive = false;
  if (stopHandled) sigaction(SIGTSTP, &previousStop, nullptr);
  stopHandled = false;
  for (std::size_t i = 0; i < endingSignals.size(); ++i) {
    sigaction(endingSignals[i], &previousEnding[i], nullptr);
  }
}

std::vector<Key> TerminalKeys::wait(std::chrono::milliseconds timeout) {
  if (endingSignal != 0) return {};
  const auto ms = static_cast<int>(timeout.count());
  if (!rawActive) {
    poll(nullptr, 0, ms);
    return {};
  }
  pollfd input{terminalFd, POLLIN, 0};
  if (poll(&input, 1, ms) <= 0) return {};
  std::array<char, 64> bytes;
  const ssize_t got = read(terminalFd, bytes.data(), bytes.size());
  if (got <= 0) {
    // The terminal hung up: no more keys, and no busy polling of it.
    restoreTerminal();
    rawActive = false;
    return {};
  }
  return parseKeys({bytes.data(), static_cast<std::size_t>(got)});
}

int TerminalKeys::endSignal() const {
  return endingSignal;
}

void TerminalKeys::endBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace replaytool
