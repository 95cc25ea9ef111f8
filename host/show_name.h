// The show's name, as its window and its page title it.
#pragma once

namespace host {

inline constexpr const char* showName = "Vorlek";

}  // namespace host
