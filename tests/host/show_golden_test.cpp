// The show itself, with its own song and pictures, through every layer: the
// hash lines of its first seconds in emulated time against stored ones. Any
// change to the data, the player, the card, a scene or the host's frames shows
// here. SHOW_UPDATE_GOLDEN=1 rewrites the stored file from this build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/test_program.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShowGolden, TheFirstTwelveSecondsHashAsStored) {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  const char* source = std::getenv("SHOW_SOURCE_DIR");
  ASSERT_TRUE(binary && source) << "run through ctest";
  const fs::path demo = fs::path(binary) / "bin" / "demo";
  const fs::path data = fs::path(binary) / "data";
  if (!fs::exists(demo) || !fs::exists(data / "vorlek2.s3m")) {
    GTEST_SKIP() << "the show or its data is not built";
  }
  const fs::path hashes = privateTempDir() / "show_golden.txt";
  const std::string command = demo.string() + " --data " + data.string() +
                              " --seconds 12 --hashes " + hashes.string() + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string lines = readText(hashes);
  ASSERT_FALSE(lines.empty());

  const fs::path stored = fs::path(source) / "tests" / "host" / "golden" / "show_first_seconds.txt";
  if (std::getenv("SHOW_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(stored) << lines;
    GTEST_SKIP() << "rewrote " << stored;
  }
  // Compare line by line, so a failure names the first frame that differs.
  std::istringstream got(lines), want(readText(stored));
  std::string a, b;
  int line = 0;
  while (std::getline(want, b)) {
    ASSERT_TRUE(std::getline(got, a)) << "the run ended before stored line " << line;
    ASSERT_EQ(a, b) << "first difference at line " << line;
    ++line;
  }
  EXPECT_FALSE(std::getline(got, a)) << "the run has more lines than stored";
  EXPECT_GT(line, 800);
}

}  // namespace
