/*
 * Passes text straight to a descriptor and remembers from the last non-empty piece whether its
 * line is still open. The writer's function holds this object's address, so the object must
 * outlive it.
 */
#include "host/show_text.h"

#include <cerrno>
#include <iostream>
#include <utility>

namespace host {

ShowText::ShowText(int fd, std::function<void()> closed) : fd_(fd), closed_(std::move(closed)) {}

std::function<void(std::string_view)> ShowText::writer() {
  return [this](std::string_view text) {
    write(text);
    if (!text.empty()) lineOpen_ = text.back() != '\n';
  };
}

void ShowText::endLine() {
  if (!lineOpen_) return;
  write("\n");
  lineOpen_ = false;
}

void ShowText::write(std::string_view text) {
  // Whatever the host put on the stream before comes first.
  std::cout.flush();
  // One write may take only part of the text; the loop sends the remainder.
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (closed_) closed_();
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace host
