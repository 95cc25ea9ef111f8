/*
 * Opens regular files beneath a root folder's descriptor and returns either a descriptor the
 * caller then owns or a negative errno. openBeneath tries a single openat2 call and hands over to
 * openBeneathByWalk when that call is missing or barred. Both end in keepIfRegular, which checks
 * what was opened and closes it if it will not do.
 */
#include "platform/beneath_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define SHOW_HAVE_OPENAT2 1
#endif

namespace platform {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The opened file, made blocking again, if it is a regular file.
int keepIfRegular(int fd) {
  if (fd < 0) return -errno;
  // Every error return below closes the descriptor, but only after -errno has been computed, so
  // the close cannot change the code reported.
  UniqueFd file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -errno;
  if (S_ISDIR(st.st_mode)) return -EISDIR;
  if (!S_ISREG(st.st_mode)) return -EACCES;
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return -errno;
  return file.release();
}

bool plainComponent(std::string_view part) {
  return !part.empty() && part != "." && part != "..";
}

}  // namespace

UniqueFd openFolder(const char* path) {
  return UniqueFd(::open(path, folderFlags));
}

int openBeneathByWalk(int root, std::string_view relative, int flags, mode_t mode) {
  if (relative.empty() || relative.front() == '/') return -EXDEV;
  int dir = root;
  UniqueFd held;  // the folder reached so far, when it is not the root
  for (;;) {
    const std::size_t cut = relative.find('/');
    const std::string part(relative.substr(0, cut));
    // Empty parts fail as well, so "a//b" and "a/" both give -EXDEV.
    if (!plainComponent(part)) return -EXDEV;
    if (cut == std::string_view::npos) {
      return keepIfRegular(
          ::openat(dir, part.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    }
    // A symbolic link in place of a folder fails here (ELOOP or ENOTDIR).
    UniqueFd next(::openat(dir, part.c_str(), folderFlags | O_NOFOLLOW));
    if (!next.valid()) return errno == ENOTDIR ? -ELOOP : -errno;
    // This closes the previous folder, needed only until next was opened from it. The root is
    // never put in held, so it stays open for the caller.
    held = std::move(next);
    dir = held.get();
    relative.remove_prefix(cut + 1);
  }
}

int openBeneath(int root, std::string_view relative, int flags, mode_t mode) {
#ifdef SHOW_HAVE_OPENAT2
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // openat2 rejects a nonzero mode with EINVAL when no file is to be created.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const std::string path(relative);
  const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
  // A kernel without openat2 says ENOSYS; a sandbox that filters it, EPERM.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return keepIfRegular(static_cast<int>(fd));
#endif
  return openBeneathByWalk(root, relative, flags, mode);
}

}  // namespace platform
