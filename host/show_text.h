// The show's own text (its DOS standard output) on stdout. DOS leaves the
// cursor after the last character, and the show's farewell has no line end:
// endLine supplies one, so that what the host prints next, on a terminal or
// in a log, starts a line of its own.
#pragma once

#include <unistd.h>

#include <functional>
#include <string_view>

namespace host {

class ShowText {
 public:
  // Onto `fd` (standard error when an output of the run goes to standard
  // output); `closed` is called when a write to it fails (standard output
  // closed, or a pipe whose reader went away).
  explicit ShowText(int fd = STDOUT_FILENO, std::function<void()> closed = {});

  // For the machine's standard output; it refers to this object.
  std::function<void(std::string_view)> writer();
  // Ends the line the show's text left open, if it did.
  void endLine();

 private:
  void write(std::string_view text);

  int fd_;
  std::function<void()> closed_;
  bool lineOpen_ = false;
};

}  // namespace host
