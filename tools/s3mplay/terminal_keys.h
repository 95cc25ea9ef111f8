// The keys of live play, read from the terminal on standard input.
//
// While a TerminalKeys lives, a terminal on standard input is in raw mode:
// no line buffering, no echo; Ctrl+C and Ctrl+Z still work. Its settings come
// back on every way out: the destructor, the signals that end a program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT: the handler restores the terminal and
// asks the run to end), and a stop by Ctrl+Z (restored while stopped, raw
// again on continuing). Without a terminal on standard input there are no
// keys, and the ending signals still end the run cleanly.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace replaytool {

enum class Key { previousOrder, nextOrder, pause, nextFile, quit };

// The keys in bytes read from a terminal: the left and right arrows (in both
// cursor modes), space, n and q (either case). Other bytes are ignored.
std::vector<Key> parseKeys(std::string_view bytes);

class TerminalKeys {
 public:
  TerminalKeys();
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // Waits up to `timeout` for keys; returns those pressed (none after the
  // time, or at once when a signal asks the run to end).
  std::vector<Key> wait(std::chrono::milliseconds timeout);

  // The signal that asked the run to end, 0 while none did.
  int endSignal() const;

  // Ends the process by the signal that asked for it, once the terminal
  // and the handlers are restored (call after the object is gone).
  [[noreturn]] static void endBySignal(int signal);
};

}  // namespace replaytool
