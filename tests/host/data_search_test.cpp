// Where the show finds its data without --data: the build's folder, the
// installed one, the current directory, in that order.
#include "host/data_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/host/test_program.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Compares paths only: the data and share folders are taken from the parent of the program's
// folder, and none of them has to exist.
TEST(DataSearch, LooksBesideTheProgramBuiltThenInstalledThenHere) {
  const fs::path bin = fs::path("/opt/show/bin");
  const std::vector<fs::path> expected = {"/opt/show/data", "/opt/show/share/vorlek", "."};
  EXPECT_EQ(dataFolderCandidates(bin), expected);
  // A program whose folder is unknown reads the current directory, as before.
  EXPECT_EQ(dataFolderCandidates({}), std::vector<fs::path>{"."});
}

TEST(DataSearch, TheFirstFolderHoldingAnyDataFileWins) {
  struct Case {
    const char* what;
    std::vector<int> filled;  // candidates that get the song; -1 an empty folder at 0
    // Index into the candidates of the folder that must be returned.
    std::size_t chosen;
  };
  const Case cases[] = {
      {"built", {0}, 0},
      {"installed", {1}, 1},
      {"built and installed: the build's", {0, 1}, 0},
      {"an empty built folder is passed over", {-1, 1}, 1},
      {"none: the current directory", {}, 2},
  };
  // Only the second name is ever written, so a folder counts as soon as it holds one of the files,
  // not just when it has the first or all of them.
  const std::vector<std::string> files = {"vorlek2.s3m", "sorva.pcx"};
  int made = 0;
  for (const Case& c : cases) {
    // A numbered root for each case keeps one case's folders from being found by the next, and
    // clearing it removes what an earlier run left.
    const fs::path root = privateTempDir() / "data_search" / std::to_string(made++);
    fs::remove_all(root);
    const std::vector<fs::path> candidates = {root / "data", root / "share" / "vorlek",
                                              root / "here"};
    for (const int at : c.filled) {
      // -1 stands for candidate 0, created but left without a file: {-1, 1} makes an empty data
      // folder and a filled share folder, and index 1 must win.
      const fs::path folder = candidates[static_cast<std::size_t>(at < 0 ? 0 : at)];
      fs::create_directories(folder);
      if (at >= 0) std::ofstream(folder / files[1]) << "QZK";
    }
    // With nothing filled, the last candidate comes back even though it was never created.
    EXPECT_EQ(findDataFolder(candidates, files), candidates[c.chosen]) << c.what;
  }
}

TEST(DataSearch, TheBuiltShowRunsFromAnotherFolderWithoutData) {
  const char* binary = std::getenv("SHOW_BINARY_DIR");
  ASSERT_TRUE(binary) << "run through ctest";
  const fs::path demo = fs::path(binary) / "bin" / "demo";
  // A build without the show or its song skips the test instead of failing it.
  if (!fs::exists(demo) || !fs::exists(fs::path(binary) / "data" / "vorlek2.s3m")) {
    GTEST_SKIP() << "the show or its data is not built";
  }
  const fs::path elsewhere = privateTempDir() / "data_search_elsewhere";
  fs::create_directories(elsewhere);
  const fs::path err = elsewhere / "stderr.txt";
  // The cd makes the current directory a folder without data, so the show has to find its files
  // from the program's own place. The relative hashes.txt lands there too, and standard error is
  // kept for the check below.
  const std::string command = "cd " + elsewhere.string() + " && " + demo.string() +
                              " --seconds 2 --hashes hashes.txt > /dev/null 2> " + err.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::stringstream said;
  // A silent run leaves the string empty, which passes the search for a warning.
  said << std::ifstream(err).rdbuf();
  EXPECT_EQ(said.str().find("warning"), std::string::npos) << said.str();
  // file_size throws when the file is missing, so a run that wrote no hashes fails here as well.
  EXPECT_GT(fs::file_size(elsewhere / "hashes.txt"), 0u);
}

}  // namespace
}  // namespace host
