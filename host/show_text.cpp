#include "host/show_text.h"

#include <iostream>

namespace host {

std::function<void(std::string_view)> ShowText::writer() {
  return [this](std::string_view text) {
    std::cout << text;
    std::cout.flush();
    if (!text.empty()) lineOpen_ = text.back() != '\n';
  };
}

void ShowText::endLine() {
  if (!lineOpen_) return;
  std::cout << '\n';
  std::cout.flush();
  lineOpen_ = false;
}

}  // namespace host
