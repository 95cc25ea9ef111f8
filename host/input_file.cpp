/*
 * Asks the system what a path leads to and words the answer for an error message.
 */
#include "host/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace host {

std::optional<std::string> notARegularFile(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno));
  }
  // stat follows links, so a link to a folder ends here too.
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  return std::nullopt;
}

}  // namespace host
