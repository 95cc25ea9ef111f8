// The show's own text (its DOS standard output) on stdout. DOS leaves the
// cursor after the last character, and the show's farewell has no line end:
// endLine supplies one, so that what the host prints next, on a terminal or
// in a log, starts a line of its own.
#pragma once

#include <functional>
#include <string_view>

namespace host {

class ShowText {
 public:
  // For the machine's standard output; it refers to this object.
  std::function<void(std::string_view)> writer();
  // Ends the line the show's text left open, if it did.
  void endLine();

 private:
  bool lineOpen_ = false;
};

}  // namespace host
