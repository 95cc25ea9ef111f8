// Opening beneath a folder, with openat2 and by the walk it falls back on:
// the same answers for every kind of entry on the way.
#include "platform/beneath_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(BeneathOpen, OpensOnlyRegularFilesWithoutLeavingTheFolder) {
  TemporaryFolder root;
  TemporaryFolder outside;
  std::ofstream(outside.path() / "secret") << "outside";
  fs::create_directories(root.path() / "sub");
  std::ofstream(root.path() / "sub" / "file") << "inside";
  fs::create_symlink(outside.path() / "secret", root.path() / "link");
  fs::create_directory_symlink(outside.path(), root.path() / "dirlink");
  // Opening a FIFO for reading waits for a writer unless O_NONBLOCK is set, so a blocking open
  // here would hang the test instead of giving EACCES.
  ASSERT_EQ(::mkfifo((root.path() / "fifo").c_str(), 0600), 0);
  const UniqueFd folder = openFolder(root.path().c_str());
  ASSERT_TRUE(folder.valid());

  struct Case {
    const char* relative;
    // A positive errno value; the functions under test return it negated.
    int error;  // 0: opens
  };
  const Case cases[] = {
      {"sub/file", 0},        {"link", ELOOP},  {"dirlink/secret", ELOOP}, {"../x", EXDEV},
      {"/etc/passwd", EXDEV}, {"fifo", EACCES}, {"sub", EISDIR},           {"none", ENOENT},
  };
  // Both functions have one signature and run on the same folder, so each case must give the same
  // result whichever of them opens it.
  for (const auto open : {&openBeneath, &openBeneathByWalk}) {
    for (const Case& c : cases) {
      const int fd = open(folder.get(), c.relative, O_RDONLY, 0600);
      if (c.error == 0) {
        ASSERT_GE(fd, 0) << c.relative;
        char bytes[8] = {};
        // The six bytes of "inside", with room for two more, so a longer file would show.
        EXPECT_EQ(::read(fd, bytes, sizeof bytes), 6) << c.relative;
        // Blocking again once it is known to be a regular file.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ::close(fd);
      } else {
        EXPECT_EQ(fd, -c.error) << c.relative << (open == &openBeneath ? " (openat2)" : " (walk)");
      }
    }
  }
}

TEST(BeneathOpen, CreatesNewFilesButNotThroughALink) {
  TemporaryFolder root;
  TemporaryFolder outside;
  // The link's target does not exist yet: an open that followed it with O_CREAT would make the
  // file outside.
  fs::create_symlink(outside.path() / "made", root.path() / "link");
  const UniqueFd folder = openFolder(root.path().c_str());
  for (const auto open : {&openBeneath, &openBeneathByWalk}) {
    const int fd = open(folder.get(), "new", O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(open(folder.get(), "link", O_RDWR | O_CREAT | O_TRUNC, 0600), -ELOOP);
    EXPECT_FALSE(fs::exists(outside.path() / "made"));
    // Removed so that the second function has to create the file as well, not open the first
    // one's.
    fs::remove(root.path() / "new");
  }
}

}  // namespace
}  // namespace platform
