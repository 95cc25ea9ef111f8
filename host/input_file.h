// Whether a file named on a command line can be read as a regular file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// Why `path` is no regular file that can be read, in words for a message
// after the name: "no such file", "is a folder, not a file", "is not a
// regular file" (a FIFO or a device, which would block a read or never end
// it), or the system's reason; nullopt when it is one. A link is followed.
std::optional<std::string> notARegularFile(const std::filesystem::path& path);

}  // namespace host
