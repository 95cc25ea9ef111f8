/*
 * Drives the emulated DOS services through direct calls and compares the results with files on the
 * host, with memory contents or with values worked out by hand. Most tests share a fixture that
 * fills a temporary data folder and builds a Dos over it; the others set up their own folders or a
 * Dos with another configuration. Handles returned by open and create feed the later read, write,
 * seek and close calls, and a result carries both a value and an error. Time moves only when a
 * test advances the clock. Two steps lower resource limits of the whole process and must restore
 * them before the test goes on.
 */
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/memory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh instance, so files, handles and captured output do not carry over from
// one test to the next.
class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    fs::create_directories(data_.path() / "Sub");
    std::ofstream(data_.path() / "VORLEK2.S3M") << "module";
    std::ofstream(data_.path() / "Sub" / "inner.pcx") << "inner";
    // An absolute link to a file that exists on the host: opening it can fail only because the
    // link is refused, not because its target is missing.
    fs::create_symlink("/etc/passwd", data_.path() / "link.txt");
    Dos::Config config;
    config.dataDir = data_.path();
    // The callback appends to a member of the fixture through this, so output_ must outlive the
    // Dos object that holds the callback.
    config.standardOutput = [this](std::string_view text) { output_ += text; };
    dos_ = std::make_unique<Dos>(memory_, clock_, config);
  }

  // Makes one read of at most 64 bytes from the current position and trims the string to the count
  // returned. Longer content would be cut off, so the test files read with it are short.
  std::string readAll(std::uint16_t handle) {
    std::string out(64, '\0');
    const auto r = dos_->read(handle, reinterpret_cast<std::uint8_t*>(out.data()), 64);
    out.resize(r.value);
    return out;
  }

  TemporaryFolder data_;
  Memory memory_;
  Clock clock_;
  std::string output_;
  // Declared last so that it is destroyed first: the memory, the clock, the output string and the
  // data folder it was given still exist while it shuts down.
  std::unique_ptr<Dos> dos_;
};

TEST_F(DosTest, NamesMatchWithoutRegardToCaseInTheDataFolder) {
  // Covers a bare name, drive D:, a leading backslash, a dot folder and both kinds of slash, also
  // mixed in one name. All lead to the data folder, which is also where a name without a drive
  // goes.
  for (const char* name : {"vorlek2.s3m", "VORLEK2.S3M", "d:vorlek2.s3m", "\\Vorlek2.s3m",
                           ".\\vorlek2.s3m", "sub\\INNER.PCX", "d:\\SUB/inner.pcx"}) {
    const auto h = dos_->open(name, 0);
    ASSERT_TRUE(h.ok()) << name;
    EXPECT_FALSE(readAll(h.value).empty()) << name;
    dos_->close(h.value);
  }
}

TEST_F(DosTest, NamesThatTryToEscapeAreNotFound) {
  struct Case {
    const char* name;
    DosError error;
  };
  // The expected error tells which part failed. A drive or folder that cannot be entered gives
  // pathNotFound; a last part that is a device, a wildcard, a link or empty gives fileNotFound. A
  // device name counts even with an extension, as in NUL.TXT.
  const Case cases[] = {
      {"..\\vorlek2.s3m", DosError::pathNotFound},
      {"sub\\..\\..\\etc\\passwd", DosError::pathNotFound},
      {"c:\\..\\x", DosError::pathNotFound},
      {"/etc/passwd", DosError::pathNotFound},
      {"link.txt", DosError::fileNotFound},
      {"e:\\anything", DosError::pathNotFound},
      {"con", DosError::fileNotFound},
      {"NUL.TXT", DosError::fileNotFound},
      {"lpt1", DosError::fileNotFound},
      {"vorlek?.s3m", DosError::fileNotFound},
      {"", DosError::fileNotFound},
      {"sub\\", DosError::fileNotFound},
  };
  for (const Case& c : cases) {
    const auto h = dos_->open(c.name, 0);
    EXPECT_EQ(h.error, c.error) << c.name;
  }
}

TEST_F(DosTest, DataFolderIsReadOnlyAndDriveCIsPrivate) {
  EXPECT_EQ(dos_->create("new.txt").error, DosError::accessDenied);
  // Access mode 2 asks for reading and writing, so the open itself is refused although the file
  // exists and mode 0 would succeed.
  EXPECT_EQ(dos_->open("vorlek2.s3m", 2).error, DosError::accessDenied);
  EXPECT_EQ(dos_->erase("vorlek2.s3m"), DosError::accessDenied);

  const fs::path driveC = dos_->folders().driveC;
  EXPECT_EQ(fs::status(driveC).permissions() & fs::perms::all, fs::perms::owner_all);
  // The temporary module's name: its a-umlaut is CP437 byte 84h.
  const auto h = dos_->create("c:\\olenmin\x84.en");
  ASSERT_TRUE(h.ok());
  const std::uint8_t bytes[] = {'s', '3', 'm'};
  EXPECT_EQ(dos_->write(h.value, bytes, 3).value, 3);
  // The third argument is the origin: 0 from the start, 1 from the current position, 2 from the
  // end. After three bytes, offset 0 from the end gives 3; offset 1 from the start then leaves
  // "3m" to read.
  EXPECT_EQ(dos_->seek(h.value, 0, 2).value, 3u);
  EXPECT_EQ(dos_->seek(h.value, 1, 0).value, 1u);
  EXPECT_EQ(readAll(h.value), "3m");
  dos_->close(h.value);
  // On the host the name is UTF-8, so the single byte 84h appears as the two bytes C3 A4.
  EXPECT_TRUE(fs::exists(driveC / "olenmin\xC3\xA4.en"));
  EXPECT_TRUE(dos_->open("C:\\OLENMIN\x8E.EN", 0).ok());  // capital A-umlaut matches too
  EXPECT_EQ(dos_->erase("c:\\olenmin\x84.en"), DosError::none);
  EXPECT_FALSE(fs::exists(driveC / "olenmin\xC3\xA4.en"));
  EXPECT_EQ(dos_->erase("c:\\olenmin\x84.en"), DosError::fileNotFound);
}

// The host's own failures beneath a call are kept in words: the program
// sees only a DOS error, which would name a consequence, not the cause.
TEST_F(DosTest, HostFailuresBeneathTheCallsAreNamed) {
  EXPECT_FALSE(dos_->hostFailure());
  {
    // No descriptor left: too many open files, not a missing file. (The undefined-behaviour
    // sanitizer checks a type through a pipe, which it cannot open then: the checks made once
    // beforehand stay in its cache.)
    EXPECT_TRUE(std::error_code(EMFILE, std::system_category()) == std::errc::too_many_files_open);
    EXPECT_FALSE(std::error_code(ENOENT, std::generic_category()) ==
                 std::errc::too_many_files_open);
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    // dup returns the lowest unused descriptor, and the limit is one above the highest number that
    // may be handed out. If dup gives 5, a limit of 5 allows only 0 to 4, which are all taken, so
    // the next open on the host must fail.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    const rlimit none{static_cast<rlim_t>(lowestFree), before.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
    // Only this call runs under the lowered limit. The old limit returns before the expectation,
    // since reporting a failure may itself need a descriptor.
    const auto opened = dos_->open("vorlek2.s3m", 0);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(opened.error, DosError::tooManyOpenFiles);
  }
  {
    // A full disk beneath drive C: (a file may grow to 1000 bytes).
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // By default this signal ends the process when a write passes the file size limit. Ignored, it
    // lets the write fail with an error that the code under test can record.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{1000, before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto h = dos_->create("c:big.bin");
    ASSERT_TRUE(h.ok());
    const std::vector<std::uint8_t> bytes(30000, 7);
    const auto wrote = dos_->write(h.value, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    // Closed while the limit still holds, so that bytes not yet handed to the host would meet it
    // as well.
    dos_->close(h.value);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_LT(wrote.value, 30000);
    ASSERT_TRUE(dos_->hostFailure());
    // rfind with position 0 matches only at the start of the text, so this checks a prefix and
    // leaves open the folder name, which differs from run to run.
    EXPECT_EQ(dos_->hostFailure()->rfind("drive C: could not be written: File too large (drive C: "
                                         "is a folder in ",
                                         0),
              0u)
        << *dos_->hostFailure();
  }
}

TEST_F(DosTest, DriveCIsRemovedWithTheMachine) {
  // Copied beforehand, because the object that knows the path is gone after the reset. The file
  // left inside makes sure a folder that is not empty is removed too.
  const fs::path driveC = dos_->folders().driveC;
  ASSERT_TRUE(dos_->create("c:temp.bin").ok());
  dos_.reset();
  EXPECT_FALSE(fs::exists(driveC));
}

// The folder of a run that was killed is swept away by a later one; a live
// run's folder and anything not named as one stay.
TEST(TemporaryFolders, ThoseOfRunsNoLongerAliveAreRemoved) {
  const TemporaryFolder parent;
  // A process that has ended: a child reaped at once.
  const pid_t child = ::fork();
  // _exit leaves the child at once without running exit handlers or destructors, so it cannot
  // remove the parent's temporary folder. The parent must wait for it: until then the ended child
  // still holds its process number.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string self = parent.path().filename().string();
  // Cutting off the six random characters leaves the part that names this process and its start.
  // Adding another six gives a folder that looks like a second one of this same run.
  const std::string selfPrefix = self.substr(0, self.size() - 6);  // drive-c-PID-START-
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool folder;
    bool stays;
  };
  const Case cases[] = {
      {"drive-c-" + std::to_string(child) + "-1-abcDEF", true, false},  // its process is gone
      {"drive-c-" + pid + "-1-abc123", true, false},  // its number belongs to a later process
      {selfPrefix + "xyz789", true, true},            // this process's own
      {"drive-c-abcDEF", true, true},                 // no process named
      {"drive-c-" + std::to_string(child) + "-1-abcDEF-more", true, true},
      {"drive-c-" + std::to_string(child) + "-1-fileXX", false, true},  // not a folder
  };
  for (const Case& c : cases) {
    const fs::path path = parent.path() / c.name;
    if (c.folder) {
      fs::create_directory(path);
      // A file inside each folder means that removal has to work on the contents as well.
      std::ofstream(path / "olenmin.en") << "left behind";
    } else {
      std::ofstream(path) << "a file";
    }
  }
  removeStaleTemporaryFolders(parent.path());
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(parent.path() / c.name), c.stays) << c.name;
  }
}

// A run without drive C: makes no folder for it and reaches nothing through its names.
TEST_F(DosTest, WithoutDriveCItsNamesLeadNowhere) {
  Dos::Config config;
  config.dataDir = data_.path();
  // Only drive C: is turned off. The data folder keeps working, which the open at the end of this
  // test confirms.
  config.driveC = false;
  Dos dos(memory_, clock_, config);
  EXPECT_TRUE(dos.folders().driveC.empty());
  EXPECT_EQ(dos.create("c:\temp.bin").error, DosError::pathNotFound);
  EXPECT_EQ(dos.open("C:temp.bin", 0).error, DosError::pathNotFound);
  EXPECT_EQ(dos.erase("c:\temp.bin"), DosError::pathNotFound);
  EXPECT_EQ(dos.create("temp.bin").error, DosError::accessDenied);
  const auto h = dos.open("vorlek2.s3m", 0);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos.close(h.value), DosError::none);
}

TEST_F(DosTest, BadHandlesAreRefused) {
  // Neither 7 nor 300 was handed out by open or create in this test.
  std::uint8_t b = 0;
  EXPECT_EQ(dos_->read(7, &b, 1).error, DosError::invalidHandle);
  EXPECT_EQ(dos_->close(300), DosError::invalidHandle);
}

TEST_F(DosTest, MemoryBlocksAnswerAsDosDoes) {
  const std::uint16_t all = dos_->largestFreeBlock();
  // Sizes are in paragraphs of 16 bytes. The one subtracted holds the control block in front of
  // the single free block.
  EXPECT_EQ(all, Dos::arenaEnd - Dos::arenaStart - 1);
  // Asking for FFFFh paragraphs is the usual way for a DOS program to learn how much is free: the
  // call fails, and its value is the largest block available.
  const auto asked = dos_->allocate(0xFFFF);
  EXPECT_EQ(asked.error, DosError::insufficientMemory);
  EXPECT_EQ(asked.value, all);

  const auto a = dos_->allocate(0x1000);
  const auto b = dos_->allocate(0x1000);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value, Dos::arenaStart + 1);
  EXPECT_EQ(b.value, a.value + 0x1001);  // one control paragraph between
  // Each allocation costs its 1000h paragraphs and one for control, so two of them take 2002h from
  // the free block above.
  EXPECT_EQ(dos_->largestFreeBlock(), all - 2 * 0x1001);

  // One paragraph more would run into the control paragraph of b. Shrinking to 10h leaves a hole
  // that the block can grow back into, up to its old size.
  EXPECT_EQ(dos_->resize(a.value, 0x1001).error, DosError::insufficientMemory);
  EXPECT_TRUE(dos_->resize(a.value, 0x10).ok());
  EXPECT_TRUE(dos_->resize(a.value, 0x1000).ok());
  EXPECT_EQ(dos_->free(a.value), DosError::none);
  EXPECT_EQ(dos_->free(a.value), DosError::invalidBlock);
  // First fit: the freed hole at the bottom is used again.
  EXPECT_EQ(dos_->allocate(0x800).value, a.value);
}

TEST_F(DosTest, EnvironmentBlockIsFoundThroughTheProgramPrefix) {
  // The word at offset 2Ch of the program prefix holds the segment of the environment, the way a
  // DOS program finds its variables.
  const std::uint16_t envSegment = memory_.read16(physical(Dos::pspSegment, 0x2C));
  std::string env(reinterpret_cast<const char*>(memory_.segment(envSegment)), 256);
  // The length 21 counts the 20 visible characters and the closing zero byte. Without it the
  // string would end before the zero, and a longer value with the same beginning would match too.
  EXPECT_NE(env.find(std::string("ULTRASND=220,1,1,5,5\0", 21)), std::string::npos);
}

TEST_F(DosTest, TimeRunsFromTheFixedStartInEmulatedTime) {
  TimeOfDay t = dos_->timeOfDay();
  EXPECT_EQ(t.hours, 12);
  EXPECT_EQ(t.minutes, 34);
  EXPECT_EQ(t.seconds, 56);
  EXPECT_EQ(t.hundredths, 78);
  // 56.78 s plus 3.03 s is 59.81 s, so seconds and hundredths both move without carrying into the
  // minute.
  clock_.advanceTo(3 * psPerSecond + 30 * psPerMillisecond);
  t = dos_->timeOfDay();
  EXPECT_EQ(t.seconds, 59);
  EXPECT_EQ(t.hundredths, 81);
}

TEST_F(DosTest, StandardOutputTurnsCodePage437IntoUtf8) {
  dos_->writeStandardOutput("\xDB\xDB ok\x84\r\n");
  dos_->writeStandardOutput("a\r");  // a line end split across two writes
  dos_->writeStandardOutput("\nb\rc");
  // CR LF becomes one line feed, even when the CR ends one write and the LF begins the next, so a
  // final CR has to wait for what follows. A CR before another character stays, as in b\rc.
  EXPECT_EQ(output_, "\u2588\u2588 ok\u00e4\na\nb\rc");
  EXPECT_EQ(cp437ToUtf8("\xB0\xFE"), "\u2591\u25a0");
}

TEST_F(DosTest, OnlyRegularFilesOpenAndNothingBlocks) {
  TemporaryFolder outside;
  std::ofstream(outside.path() / "secret.pcx") << "outside";
  fs::create_directories(data_.path() / "FOLDER.PCX");
  ASSERT_EQ(::mkfifo((data_.path() / "PIPE.PCX").c_str(), 0600), 0);
  fs::create_symlink(outside.path() / "secret.pcx", data_.path() / "OUT.PCX");
  // A link in the folder part fails as a path, while the link to a file above fails as a missing
  // file.
  fs::create_directory_symlink(outside.path(), data_.path() / "OUTDIR");
  struct Case {
    const char* name;
    DosError error;
  };
  // A FIFO would block an ordinary open for ever, waiting for a writer.
  const Case cases[] = {
      {"pipe.pcx", DosError::accessDenied},
      {"folder.pcx", DosError::accessDenied},
      {"out.pcx", DosError::fileNotFound},
      {"outdir\\secret.pcx", DosError::pathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_->open(c.name, 0).error, c.error) << c.name;
  }
}

TEST_F(DosTest, NamesDifferingOnlyInCaseOpenTheFirstInByteOrder) {
  std::ofstream(data_.path() / "sorva.pcx") << "small";
  std::ofstream(data_.path() / "SORVA.PCX") << "capital";
  std::ofstream(data_.path() / "Sorva.pcx") << "mixed";
  // Capitals sort before small letters in byte order, so SORVA.PCX comes first, then Sorva.pcx,
  // then sorva.pcx. The first wins even when the name asked for matches another one exactly.
  for (const char* name : {"sorva.pcx", "SORVA.PCX", "sOrVa.PcX"}) {
    const auto h = dos_->open(name, 0);
    ASSERT_TRUE(h.ok()) << name;
    EXPECT_EQ(readAll(h.value), "capital") << name;
    dos_->close(h.value);
  }
}

TEST(DosDriveC, AWritePastItsCapacityStopsShortAsOnAFullDisk) {
  Memory memory;
  Clock clock;
  Dos::Config config;
  config.driveCBytes = 1000;
  config.standardOutput = [](std::string_view) {};
  Dos dos(memory, clock, config);
  const std::vector<std::uint8_t> bytes(700, 0x55);
  const auto a = dos.create("c:a.bin");
  ASSERT_TRUE(a.ok());
  struct Step {
    std::uint16_t handle;
    std::uint16_t count;
    std::uint16_t written;
  };
  const auto b = dos.create("c:b.bin");
  ASSERT_TRUE(b.ok());
  // DOS reports a full disk by writing fewer bytes than asked, without an error.
  const Step steps[] = {{a.value, 700, 700}, {b.value, 700, 300}, {b.value, 10, 0}};
  for (const Step& step : steps) {
    const auto w = dos.write(step.handle, bytes.data(), step.count);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.value, step.written);
  }
  // Writing over bytes already there takes no more room.
  ASSERT_TRUE(dos.seek(a.value, 0, 0).ok());
  EXPECT_EQ(dos.write(a.value, bytes.data(), 700).value, 700);
  dos.close(a.value);
  dos.close(b.value);
  EXPECT_EQ(dos.driveCUsed(), 1000u);
  EXPECT_EQ(dos.erase("c:a.bin"), DosError::none);
  // Erasing a gave back 700 bytes, and creating b again gives back its 300, so the following 700
  // fit in full.
  const auto c = dos.create("c:b.bin");  // emptied: its room is free again
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(dos.write(c.value, bytes.data(), 700).value, 700);
  // A gap left by a seek past the end takes room too.
  ASSERT_TRUE(dos.seek(c.value, 950, 0).ok());
  // The file ends at 700, so the gap up to 950 costs 250 bytes. That leaves 50 of the 1000 for a
  // write of 100.
  EXPECT_EQ(dos.write(c.value, bytes.data(), 100).value, 50);
}

// Reads, writes and seeks in any order on one file, small and larger than
// what the file layer keeps in memory, against the bytes they should leave.
TEST_F(DosTest, ReadsWritesAndSeeksAgreeWithAPlainModelOfTheFile) {
  const auto h = dos_->create("c:mixed.bin");
  ASSERT_TRUE(h.ok());
  std::vector<std::uint8_t> model;
  std::uint32_t position = 0;
  std::uint32_t seed = 12345;
  // A small generator with a fixed seed, so a failing step number comes back on every run. The low
  // bits of such a generator repeat quickly, hence the shift by 8.
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  const std::uint32_t sizes[] = {1, 4, 768, 5000, 16383, 16384, 20000};
  std::vector<std::uint8_t> bytes(20000);
  for (int step = 0; step < 400; ++step) {
    const std::uint32_t count = sizes[next(7)];
    switch (next(4)) {
      case 0: {  // write here, through a gap when past the end
        for (std::uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(next(256));
        ASSERT_EQ(dos_->write(h.value, bytes.data(), static_cast<std::uint16_t>(count)).value,
                  count);
        // resize fills a gap with zeros, which is what the file must hold there. With size 100,
        // position 150 and count 4, the model grows to 154 and bytes 100 to 149 are zero.
        if (model.size() < position + count) model.resize(position + count);
        std::copy_n(bytes.begin(), count, model.begin() + position);
        position += count;
        break;
      }
      case 1: {
        const auto r = dos_->read(h.value, bytes.data(), static_cast<std::uint16_t>(count));
        // A read stops at the end of the file, and one that starts at or past it returns 0 bytes
        // and leaves the position where it was.
        const std::uint32_t expected =
            position < model.size() ? std::min<std::uint32_t>(count, model.size() - position) : 0;
        ASSERT_EQ(r.value, expected) << "step " << step;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + expected, model.begin() + position))
            << "step " << step;
        position += expected;
        break;
      }
      case 2:
        // The range goes up to 1999 bytes past the end, so later writes meet gaps and later reads
        // meet the end of the file.
        position = next(static_cast<std::uint32_t>(model.size()) + 2000);
        ASSERT_EQ(dos_->seek(h.value, static_cast<std::int32_t>(position), 0).value, position);
        break;
      default: {
        const auto end = dos_->seek(h.value, 0, 2);
        ASSERT_EQ(end.value, model.size());
        const auto back = dos_->seek(h.value, -static_cast<std::int32_t>(next(100)), 1);
        // Going back up to 99 bytes from the end fails when the file is shorter than that. A
        // refused seek must leave the position at the end, where the seek before it put it.
        position = back.ok() ? back.value : static_cast<std::uint32_t>(model.size());
        if (!back.ok()) {
          EXPECT_EQ(back.error, DosError::seekError);
        }
        break;
      }
    }
  }
  EXPECT_EQ(dos_->seek(h.value, -1, 0).error, DosError::seekError);
  // The close comes before the look at the host's copy, so that nothing written is still held in
  // memory.
  dos_->close(h.value);
  std::ifstream in(dos_->folders().driveC / "mixed.bin", std::ios::binary);
  const std::vector<std::uint8_t> onDisk((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, model);

  // A file opened for reading takes no bytes.
  const auto reading = dos_->open("c:mixed.bin", 0);
  ASSERT_TRUE(reading.ok());
  const auto w = dos_->write(reading.value, bytes.data(), 10);
  EXPECT_EQ(w.value, 0);
  EXPECT_EQ(w.error, DosError::accessDenied);
}

TEST_F(DosTest, ALinkSwappedInWhileOpeningNeverLeadsOutside) {
  TemporaryFolder outside;
  std::ofstream(outside.path() / "secret") << "outside";
  const fs::path name = data_.path() / "RACE.PCX";
  const fs::path file = data_.path() / "file.tmp";
  const fs::path link = data_.path() / "link.tmp";
  std::ofstream(name) << "inside";
  std::atomic<bool> done{false};
  // Swaps the name between the regular file and a link to outside.
  std::thread swapper([&] {
    for (bool toLink = true; !done.load(); toLink = !toLink) {
      if (toLink) {
        fs::create_symlink(outside.path() / "secret", link);
        // rename replaces the name in one step, so it exists throughout as either the file or the
        // link. An open can therefore meet the change at any point.
        fs::rename(link, name);
      } else {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it takes the name.
        std::ofstream(file) << "inside";
        fs::rename(file, name);
      }
    }
  });
  int opened = 0;
  for (int i = 0; i < 5000; ++i) {
    const auto h = dos_->open("race.pcx", 0);
    // A refusal is a valid answer while the name is a link. What counts is that an open that
    // succeeds reads the inside text.
    if (!h.ok()) continue;
    ++opened;
    // An expectation, not an assertion: returning early here would destroy a thread that is still
    // joinable and end the program.
    EXPECT_EQ(readAll(h.value), "inside");
    dos_->close(h.value);
  }
  done = true;
  swapper.join();
  // Without at least one successful open, the loop would have checked no contents at all.
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace platform
