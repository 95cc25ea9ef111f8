// Opening a file beneath a folder so that nothing outside it can be reached,
// even while the folder changes under the open: no symbolic link is followed
// and no component climbs out. Where the kernel has openat2, one call with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS does it; elsewhere each component is
// opened from its folder's descriptor with O_NOFOLLOW.
//
// Only a regular file opens: the file is opened with O_NONBLOCK, so that a
// FIFO or a device in its place cannot block, checked with fstat, and then
// made blocking again.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// A file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// A folder to open files beneath (its descriptor, taken once: renaming or
// replacing the folder later does not move what it refers to).
UniqueFd openFolder(const char* path);

// Opens `relative` (components separated by '/', none of them "..") beneath
// the folder `root` with `flags` (O_RDONLY, O_RDWR, with O_CREAT and O_TRUNC;
// `mode` for a new file). Returns the descriptor, or -errno: ELOOP for a
// symbolic link on the way, EXDEV for a way out, EISDIR for a directory and
// EACCES for anything else that is not a regular file.
int openBeneath(int root, std::string_view relative, int flags, mode_t mode);

// The same without openat2, component by component: what openBeneath falls
// back on where the kernel lacks it.
int openBeneathByWalk(int root, std::string_view relative, int flags, mode_t mode);

}  // namespace platform
