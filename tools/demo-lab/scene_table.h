// The scenes the lab can run by name: every scene routine and inline scene of
// the show, under its name in the code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lab {

struct NamedScene {
  std::string_view name;
  void (*run)(std::uint8_t endOrder);
  std::string_view summary;  // what it shows, in a few words
};

const NamedScene* findScene(std::string_view name);

// Every scene with what it shows, and every timeline step with its scenes and
// their last orders: one line each.
std::string sceneList();

}  // namespace lab
