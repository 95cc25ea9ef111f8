// The qzk tool as scripts call it: its lines, its files and its exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

namespace fs = std::filesystem;

// exitCode is -1 when the shell could not be started or did not exit normally. out holds standard
// output alone; standard error goes to the file stderr in the test's folder.
struct Outcome {
  int exitCode;
  std::string out;
};

class QzkTest : public ::testing::Test {
 protected:
  // The tool beside the tests: bin/ of the build folder that holds tests-bin/.
  static std::string tool() {
    if (const char* binaries = std::getenv("SHOW_BINARY_DIR")) {
      return std::string(binaries) + "/bin/qzk";
    }
    // Without the variable the way starts at the running test program: /b/tests-bin/t loses its
    // last two parts, and the tool is /b/bin/qzk.
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "qzk")
        .string();
  }

  // The line goes through a shell, which splits and unquotes arguments, so a name with special
  // characters needs quotes from the caller. Each run writes the file stderr anew:
  // contents("stderr") speaks of the latest run and has to be read before the next.
  Outcome qzk(const std::string& arguments) {
    const std::string command =
        tool() + " " + arguments + " 2>" + (dir_.path() / "stderr").string();
    Outcome run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    const int status = pclose(pipe);
    // pclose waits for the command and gives a wait status, not an exit code. Anything but a
    // normal exit becomes -1, which matches no code expected here.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next run reads it.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, just as an empty file does.
  std::string contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  platform::TemporaryFolder dir_;
};

TEST_F(QzkTest, PackThenUnpackReadAndInfo) {
  std::string plain;
  // The numbers start over every 37 lines, so the text repeats every 286 bytes; in all it is 38645
  // bytes long.
  for (int i = 0; i < 5000; ++i) plain += "line " + std::to_string(i % 37) + "\n";
  write("plain.txt", plain);
  ASSERT_EQ(qzk("pack " + path("plain.txt") + " " + path("song.qzk")).exitCode, 0);
  EXPECT_EQ(qzk("unpack " + path("song.qzk") + " " + path("back.txt")).exitCode, 0);
  EXPECT_EQ(contents("back.txt"), plain);

  const Outcome info = qzk("info " + path("song.qzk"));
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_EQ(info.out, "signature=OK version=10 size=" + std::to_string(plain.size()) + "\n");

  const Outcome one = qzk("read " + path("song.qzk") + " 100 50 " + path("part.bin"));
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(one.out, "error=0 read=50\n");
  EXPECT_EQ(contents("part.bin"), plain.substr(100, 50));

  // The read starts at 38642 and asks for 10 bytes where 3 are left: those three are still written
  // out, and the error stands beside their count.
  const Outcome pastEnd = qzk("read " + path("song.qzk") + " " + std::to_string(plain.size() - 3) +
                              " 10 " + path("tail.bin"));
  EXPECT_EQ(pastEnd.out, "error=100 read=3\n");
  EXPECT_EQ(contents("tail.bin"), plain.substr(plain.size() - 3));
}

TEST_F(QzkTest, BadFilesAndArguments) {
  write("short.qzk", "QZK");
  // The length is given because the literal holds zero bytes; without it the string would end
  // after five characters. The fourth byte is the version, 9 here where packed files carry 10.
  write("v9.qzk", std::string("QZK\x09\x01\0\0\0\0\0", 10));
  // 2 is DOS's own code for a file not found; 250 is what a file too short for its header gives.
  EXPECT_EQ(qzk("read " + path("none.qzk") + " 0 5 " + path("o.bin")).out, "error=2 read=0\n");
  EXPECT_EQ(qzk("read " + path("short.qzk") + " 0 5 " + path("o.bin")).out, "error=250 read=0\n");

  const Outcome info = qzk("info " + path("v9.qzk"));
  EXPECT_EQ(info.exitCode, 1);
  // A search with rfind from position 0 can match only at the start, so the rest of the line is
  // left open.
  EXPECT_EQ(info.out.rfind("error=251 ", 0), 0u) << info.out;

  EXPECT_EQ(qzk("unpack " + path("short.qzk") + " " + path("o.bin")).exitCode, 1);
  EXPECT_EQ(qzk("pack " + path("none.txt") + " " + path("o.qzk")).exitCode, 1);
  fs::create_directory(path("folder"));
  EXPECT_EQ(qzk("pack " + path("folder") + " " + path("o.qzk")).exitCode, 2);
  EXPECT_EQ(contents("stderr"), "qzk: " + path("folder") +
                                    " is a folder; its files go into a folder with --out-dir DIR "
                                    "(see --help)\n");
  // 65536 is one more than a 16-bit count can hold. The exit code 2 marks a refused command line,
  // where a file that fails gives 1, as info did for this same file.
  EXPECT_EQ(qzk("read " + path("v9.qzk") + " 0 65536 " + path("o.bin")).exitCode, 2);
  EXPECT_EQ(qzk("read " + path("v9.qzk") + " -1 5 " + path("o.bin")).exitCode, 2);
  EXPECT_EQ(qzk("frobnicate").exitCode, 2);
  EXPECT_EQ(qzk("").exitCode, 2);
  EXPECT_EQ(qzk("--help").exitCode, 0);
  EXPECT_EQ(qzk("unpack --help").exitCode, 0);
}

// Names DOS cannot say still reach the show's code, through a private copy.
TEST_F(QzkTest, HostNamesThatDosCannotSay) {
  write("a.txt", "some bytes some bytes");
  ASSERT_EQ(qzk("pack " + path("a.txt") + " '" + path("x+y=z.qzk") + "'").exitCode, 0);
  EXPECT_EQ(qzk("info '" + path("x+y=z.qzk") + "'").out, "signature=OK version=10 size=21\n");
}

// OUT changes only when the whole file unpacked, and nothing else is left in its folder.
TEST_F(QzkTest, UnpackReplacesItsOutputOnlyWhenWhole) {
  write("plain.txt", "the new bytes");
  ASSERT_EQ(qzk("pack " + path("plain.txt") + " " + path("good.qzk")).exitCode, 0);
  // The header claims 2147483647 bytes, low byte first, but the stream behind it is the end code
  // alone, so unpacking has to fail.
  write("big.qzk", std::string("QZK\x0a\xff\xff\xff\x7f\xfe\xff", 10));
  // This is longer than the 13 bytes that replace it later: writing over it without cutting it
  // first would leave a tail of the old text.
  write("o.bin", "the old bytes, longer than the new");
  const auto folderNames = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // The list is taken after the first run, so the file stderr is already in it. Finding it
  // unchanged also shows that none.bin was not created.
  const auto before = folderNames();

  EXPECT_EQ(qzk("unpack " + path("big.qzk") + " " + path("o.bin")).exitCode, 1);
  EXPECT_EQ(contents("o.bin"), "the old bytes, longer than the new");
  EXPECT_EQ(qzk("unpack " + path("big.qzk") + " " + path("none.bin")).exitCode, 1);
  EXPECT_EQ(folderNames(), before);

  EXPECT_EQ(qzk("unpack " + path("good.qzk") + " " + path("o.bin")).exitCode, 0);
  EXPECT_EQ(contents("o.bin"), "the new bytes");
  EXPECT_EQ(folderNames(), before);

  // A folder in OUT's place stays a folder.
  fs::create_directory(path("folder"));
  EXPECT_EQ(qzk("unpack " + path("good.qzk") + " " + path("folder")).exitCode, 1);
  EXPECT_EQ(contents("stderr"), "qzk: " + path("folder") + ": is a folder, not a file\n");
  EXPECT_TRUE(fs::is_directory(path("folder")));
  EXPECT_TRUE(fs::is_empty(path("folder")));
}

// test decodes the whole stream where info reads the header alone.
TEST_F(QzkTest, TestFindsTruncatedAndChangedFiles) {
  std::string plain;
  for (int i = 0; i < 4000; ++i) plain += "entry " + std::to_string(i * 7 % 53) + ";";
  write("plain.txt", plain);
  ASSERT_EQ(qzk("pack " + path("plain.txt") + " " + path("good.qzk")).exitCode, 0);
  const std::string packed = contents("good.qzk");
  // The cut takes the end of the stream away, the flip below changes one bit and keeps the length.
  // Both leave the header whole, which is why info still accepts the files.
  write("cut.qzk", packed.substr(0, packed.size() - 12));
  std::string flipped = packed;
  flipped[flipped.size() - 2] ^= 0x01;
  write("flipped.qzk", flipped);

  const Outcome good = qzk("test " + path("good.qzk"));
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.out, path("good.qzk") + ": OK (" + std::to_string(plain.size()) + " bytes)\n");
  for (const std::string name : {"cut.qzk", "flipped.qzk"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(qzk("info " + path(name)).exitCode, 0);
    const Outcome tested = qzk("test " + path(name));
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_EQ(tested.out, "");
    EXPECT_EQ(contents("stderr").rfind("qzk: " + path(name) + ": ", 0), 0u) << contents("stderr");
    EXPECT_NE(contents("stderr").find("damaged"), std::string::npos) << contents("stderr");
  }
  // Every file is tested, the bad one among them fails the run.
  const Outcome all = qzk("test " + path("cut.qzk") + " " + path("good.qzk"));
  // The damaged file stands first, so the OK line of good.qzk shows that the run went on after the
  // failure.
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_EQ(all.out, good.out);
}

// Several inputs, or a folder's files all the way down, go into --out-dir under
// their own names; one that fails does not stop the others.
TEST_F(QzkTest, SeveralFilesAndFoldersIntoAFolder) {
  fs::create_directories(path("plain/sub"));
  write("plain/a.txt", "first file, first file");
  write("plain/sub/b.txt", "second file, second file");
  // A folder given as input keeps its inner paths, as in packed/sub/b.txt, while files named one
  // by one land side by side, as in back/b.txt. No extension is added or taken away.
  ASSERT_EQ(qzk("pack " + path("plain") + " --out-dir " + path("packed")).exitCode, 0);
  EXPECT_EQ(qzk("test " + path("packed")).exitCode, 0);
  ASSERT_EQ(qzk("unpack " + path("packed/a.txt") + " " + path("packed/sub/b.txt") + " --out-dir " +
                path("back"))
                .exitCode,
            0);
  EXPECT_EQ(contents("back/a.txt"), "first file, first file");
  EXPECT_EQ(contents("back/b.txt"), "second file, second file");

  const Outcome partly =
      qzk("unpack " + path("none.qzk") + " " + path("packed/a.txt") + " --out-dir " + path("o"));
  EXPECT_EQ(partly.exitCode, 1);
  EXPECT_EQ(contents("o/a.txt"), "first file, first file");

  // Two inputs of one name, or an input written over itself, are refused first.
  EXPECT_EQ(
      qzk("pack " + path("plain/a.txt") + " " + path("back/a.txt") + " --out-dir " + path("twice"))
          .exitCode,
      2);
  // Both inputs would become twice/a.txt. The folder is missing too, so the refusal comes before
  // anything is created.
  EXPECT_FALSE(fs::exists(path("twice")));
  EXPECT_EQ(qzk("pack " + path("plain/a.txt") + " --out-dir " + path("plain")).exitCode, 2);
  EXPECT_EQ(contents("plain/a.txt"), "first file, first file");
  EXPECT_EQ(qzk("pack " + path("plain/a.txt") + " " + path("x") + " " + path("y")).exitCode, 2);
}

TEST_F(QzkTest, NewFilesTakeTheirModeFromTheUmask) {
  write("plain.txt", "bytes for the mode");
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    // The mask belongs to the process, and the tool that popen starts inherits it.
    const mode_t old = ::umask(mask);
    ASSERT_EQ(qzk("pack " + path("plain.txt") + " " + path("p.qzk")).exitCode, 0);
    ASSERT_EQ(qzk("unpack " + path("p.qzk") + " " + path("u.txt")).exitCode, 0);
    ::umask(old);
    for (const std::string name : {"p.qzk", "u.txt"}) {
      // Mask 022 gives 0644 and 077 gives 0600. In the second round both files already exist with
      // 0644, and writing into them would keep that mode; 0600 shows that new files took their
      // place.
      EXPECT_EQ(fs::status(path(name)).permissions(), static_cast<fs::perms>(0666 & ~mask))
          << name << " with umask " << std::oct << mask;
    }
  }
}

// An OUT that is a device or a FIFO is written through, a link is followed;
// none of them is replaced by a regular file.
TEST_F(QzkTest, OutputsThatAreNoRegularFileAreWrittenThroughNotReplaced) {
  write("plain.txt", "through the pipe");
  ASSERT_EQ(qzk("pack " + path("plain.txt") + " " + path("good.qzk")).exitCode, 0);

  EXPECT_EQ(qzk("unpack " + path("good.qzk") + " /dev/null").exitCode, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // Held open for reading and writing, the FIFO takes the bytes without a
  // reader waiting; a run that replaced it leaves this one empty.
  const int fifo = ::open(path("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  EXPECT_EQ(qzk("unpack " + path("good.qzk") + " " + path("fifo")).exitCode, 0);
  char received[64] = {};
  // On an empty FIFO the non-blocking read returns -1 instead of waiting. The max below makes that
  // a length of 0, where a cast of -1 would ask for a huge string.
  const ssize_t got = ::read(fifo, received, sizeof received);
  ::close(fifo);
  EXPECT_EQ(std::string(received, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
            "through the pipe");
  EXPECT_TRUE(fs::is_fifo(path("fifo")));

  write("target.txt", "old");
  fs::create_symlink(path("target.txt"), path("link.txt"));
  EXPECT_EQ(qzk("unpack " + path("good.qzk") + " " + path("link.txt")).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(contents("target.txt"), "through the pipe");
  EXPECT_EQ(qzk("pack " + path("plain.txt") + " " + path("link.txt")).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  // info reads the target by its own name, so it succeeds only if the packed bytes went through
  // the link.
  EXPECT_EQ(qzk("info " + path("target.txt")).exitCode, 0);
}

// An IN that is no regular file is refused at once: a FIFO would block the
// read, a device never end it.
TEST_F(QzkTest, InputsThatAreNoRegularFileAreRefusedAtOnce) {
  // Nothing opens the other end of this FIFO, so a run that opened it for reading would hang, and
  // pclose with it.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string& in : {path("fifo"), std::string("/dev/zero")}) {
    for (const std::string& command :
         {"pack " + in + " " + path("o.qzk"), "unpack " + in + " " + path("o.bin"), "info " + in,
          "read " + in + " 0 5 " + path("o.bin")}) {
      EXPECT_EQ(qzk(command).exitCode, 1) << command;
      EXPECT_EQ(contents("stderr"), "qzk: " + in + ": is not a regular file\n") << command;
    }
  }
  EXPECT_FALSE(fs::exists(path("o.qzk")));
  EXPECT_FALSE(fs::exists(path("o.bin")));
}

}  // namespace
