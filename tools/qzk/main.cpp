// qzk: packs, unpacks, reads and checks the show's packed data files. Every
// command but pack runs the show's own packed-file code on an emulated PC whose
// current directory is the folder of IN. "-" stands for standard input or
// output wherever a stream can take a file's place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/command_line.h"
#include "host/input_file.h"
#include "host/standard_descriptors.h"
#include "host/standard_input.h"
#include "packed/packed_file.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "tools/qzk/packer.h"

namespace {

namespace fs = std::filesystem;

constexpr int badFile = 1;

// Not derived from std::exception, so main needs a handler of its own for it. The message names
// the file concerned; main puts "qzk: " in front.
struct Failure {
  std::string message;
};

// What a named input or output is called in messages.
std::string shown(const std::string& path) {
  return host::isStandardStream(path) ? "standard input" : path;
}

// Refuses an IN that is there but no regular file (a FIFO would block the
// read, a device never end it); one that is missing is left to the show's
// code to find missing.
void refuseIrregularInput(const std::string& path) {
  const auto problem = host::notARegularFile(path);
  std::error_code ec;
  if (problem && fs::exists(path, ec)) throw Failure{path + ": " + *problem};
}

std::vector<std::uint8_t> readHostFile(const std::string& path) {
  if (host::isStandardStream(path)) return host::readStandardInput();
  if (const auto problem = host::notARegularFile(path)) throw Failure{path + ": " + *problem};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot read it"};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure{path + ": cannot read it"};
  return bytes;
}

// The packed-file code's own results and the DOS errors arrive in the same byte, so its own are
// tried first and what is left is read as a DosError.
std::string meaning(std::uint8_t code) {
  switch (code) {
    case 0:
      return "success";
    case packedPastEnd:
      return "the read was shortened to the end of the unpacked data";
    case packedNotPacked:
      return "not a packed file (shorter than 9 bytes, or not the signature QZK)";
    case packedWrongVersion:
      return "the signature QZK, but not version 10 of the format";
    case packedDamaged:
      return "the packed file is damaged";
    default:
      break;
  }
  switch (static_cast<platform::DosError>(code)) {
    case platform::DosError::fileNotFound:
      return "file not found";
    case platform::DosError::pathNotFound:
      return "path not found";
    case platform::DosError::tooManyOpenFiles:
      return "too many open files";
    case platform::DosError::accessDenied:
      return "access denied";
    case platform::DosError::invalidHandle:
      return "file not open";
    case platform::DosError::seekError:
      return "seek error";
    default:
      return "file error";
  }
}

// An emulated PC that sees IN under a DOS name in its current directory. A
// host name that DOS cannot say, and standard input, are copied into a
// private folder first.
class PackedInput {
 public:
  explicit PackedInput(const std::string& in) {
    if (host::isStandardStream(in)) {
      standardInput_ = std::make_unique<host::StandardInputCopy>();
      dosName_ = standardInput_->path().filename().string();
      hostPath_ = standardInput_->path();
      start(standardInput_->path().parent_path());
      return;
    }
    refuseIrregularInput(in);
    const fs::path path = fs::absolute(in);
    hostPath_ = path;
    fs::path folder = path.parent_path();
    dosName_ = path.filename().string();
    std::error_code ec;
    if (fs::exists(path, ec) && !dosCanName(folder, path)) {
      copy_ = std::make_unique<platform::TemporaryFolder>();
      folder = copy_->path();
      dosName_ = "PACKED.QZK";
      if (!fs::copy_file(path, folder / dosName_, ec)) throw Failure{in + ": cannot read it"};
    }
    start(folder);
  }

  const std::string& dosName() const { return dosName_; }
  // The host file the emulated PC reads.
  const fs::path& hostPath() const { return hostPath_; }
  platform::Machine& machine() { return *machine_; }

 private:
  void start(const fs::path& folder) {
    platform::Machine::Config config;
    config.dos.dataDir = folder;
    config.dos.standardOutput = [](std::string_view) {};
    // The packed-file code reads the data folder only.
    config.dos.driveC = false;
    machine_ = std::make_unique<platform::Machine>(config);
    binding_ = std::make_unique<pc::MachineBinding>(*machine_);
  }

  bool dosCanName(const fs::path& folder, const fs::path& path) const {
    for (const char c : dosName_) {
      // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
      // unsigned they fail the second.
      if (c < 0x20 || c > 0x7E) return false;
    }
    const platform::DosFolders folders{folder, folder};
    const auto resolved = platform::resolveDosName(dosName_, folders, false);
    const auto* name = std::get_if<platform::ResolvedName>(&resolved);
    std::error_code ec;
    // Resolving is not enough, as the name could lead to a different file in the folder; it must
    // be the very file that was asked for. An error in the comparison counts as no, which leads to
    // the copy.
    return name && fs::equivalent(name->path, path, ec);
  }

  std::string dosName_;
  fs::path hostPath_;
  std::unique_ptr<platform::TemporaryFolder> copy_;
  std::unique_ptr<host::StandardInputCopy> standardInput_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};

// The mode a new file gets from the umask, as a file made by open(2) would.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The bytes of an output, written in large pieces to a new file beside OUT
// that takes OUT's place only once the whole output is made; until then OUT
// stays as it was, and a failure leaves nothing behind. "-" writes standard
// output as the bytes come.
class PendingOutput {
 public:
  explicit PendingOutput(const std::string& out) : out_(out) {
    buffer_.reserve(pieceBytes);
    if (host::isStandardStream(out)) {
      fd_ = platform::UniqueFd(::dup(STDOUT_FILENO));
      if (!fd_.valid()) throw Failure{"standard output: cannot write it"};
      return;
    }
    // A link is followed to the file it names; a character device or a FIFO
    // (/dev/stdout, /dev/null, a pipe) is written through, as whoever names
    // one means; a folder or any other kind of file is refused.
    struct stat st {};
    std::error_code ec;
    const bool link = ::lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    const fs::path path = link ? fs::weakly_canonical(out, ec) : fs::path(out);
    if (ec) throw Failure{out + ": cannot write it: " + ec.message()};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) throw Failure{out + ": is a folder, not a file"};
      if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
        throw Failure{out + ": is not a regular file, a character device or a FIFO"};
      fd_ = platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
      if (!fd_.valid()) fail();
      return;
    }
    target_ = path.string();
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp makes a file of its own, never one that was there; its mode
    // (0600) becomes what the umask gives any new file.
    fd_ = platform::UniqueFd(::mkstemp(pattern.data()));
    if (!fd_.valid()) fail();
    temporary_ = pattern;
    ::fchmod(fd_.get(), newFileMode());
  }
  ~PendingOutput() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Copies the bytes, so the caller may reuse its memory at once. Unpack adds at most 65535 at a
  // time, so the buffer stays below 262144 + 65535 bytes.
  void write(const std::uint8_t* bytes, std::size_t count) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    if (buffer_.size() >= pieceBytes) flush();
  }

  void commit() {
    flush();
    if (::close(fd_.release()) != 0) fail();
    if (temporary_.empty()) return;
    // A rename that replaces a file makes the file system write the new one
    // out at once; with the old one removed first it need not. A folder
    // named OUT stays, and the rename fails on it.
    ::unlink(target_.c_str());
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail();
    temporary_.clear();
  }

 private:
  // Every fresh page of memory costs a fault, and the piece is used again
  // for each write: 64 KiB writes cost as little as larger ones.
  static constexpr std::size_t pieceBytes = 1 << 16;

  std::string name() const {
    return host::isStandardStream(out_) ? std::string("standard output") : out_;
  }

  [[noreturn]] void fail() const {
    throw Failure{name() + ": cannot write it: " + std::strerror(errno)};
  }

  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_.get(), buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail();
      if (n == 0) throw Failure{name() + ": cannot write it"};
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }

  std::string out_;
  std::string target_;     // the regular file that the pending one replaces
  std::string temporary_;  // empty when OUT is written through
  platform::UniqueFd fd_;
  std::vector<std::uint8_t> buffer_;
};

// Packed bytes are not for a terminal's eyes (gzip refuses them too).
void refuseTerminal(const std::string& out) {
  if (host::isStandardStream(out) && ::isatty(STDOUT_FILENO)) {
    throw Failure{"will not write packed data to a terminal; name a file or redirect it"};
  }
}

void pack(const std::string& in, const std::string& out) {
  refuseTerminal(out);
  const std::vector<std::uint8_t> data = readHostFile(in);
  std::vector<std::uint8_t> packed;
  try {
    packed = qzk::packFile(data);
  } catch (const qzk::TooLarge& e) {
    throw Failure{shown(in) + ": " + e.what()};
  }
  PendingOutput output(out);
  output.write(packed.data(), packed.size());
  output.commit();
}

// Opens IN with the show's code; throws what is wrong with its header.
struct OpenPacked {
  explicit OpenPacked(const std::string& in) : input(in) {
    packedAssign(file, input.dosName());
    packedReset(file);
    if (packedError != 0) throw Failure{shown(in) + ": " + meaning(packedError)};
  }
  PackedInput input;
  PackedFile file;
};

void unpack(const std::string& in, const std::string& out) {
  OpenPacked open(in);
  PendingOutput output(out);
  const bool whole =
      readPieces(open.file, [&output](std::uint16_t n) { output.write(workPalette, n); });
  packedClose(open.file);
  if (!whole) throw Failure{shown(in) + ": " + meaning(packedDamaged)};
  output.commit();
}

// Decodes the whole stream as unpack does; returns its size. The format has
// no checksum, and a changed bit often still decodes: so the bytes must also
// be the very stream that pack makes of what they decode to (pack gives the
// same bytes for the same input).
std::int32_t test(const std::string& in) {
  OpenPacked open(in);
  const std::int32_t size = packedSize(open.file);
  std::vector<std::uint8_t> plain;
  plain.reserve(static_cast<std::size_t>(size));
  const bool whole = readPieces(open.file, [&plain](std::uint16_t n) {
    plain.insert(plain.end(), workPalette, workPalette + n);
  });
  packedClose(open.file);
  if (!whole) throw Failure{shown(in) + ": " + meaning(packedDamaged)};
  if (qzk::packFile(plain) != readHostFile(open.input.hostPath().string())) {
    throw Failure{shown(in) + ": damaged: it decodes to " + std::to_string(size) +
                  " bytes, but is not the stream qzk pack makes of them"};
  }
  return size;
}

int read(const std::string& in, std::int32_t start, std::uint16_t count, const std::string& out) {
  PackedInput input(in);
  PackedFile file;
  packedAssign(file, input.dosName());
  packedReset(file);
  std::vector<std::uint8_t> bytes;
  std::uint8_t result = packedError;
  if (result == 0) {
    packedSeek(file, start);
    bytes.resize(count);
    std::uint16_t delivered = 0;
    packedRead(file, bytes.data(), count, delivered);
    result = packedError;
    bytes.resize(delivered);
    packedClose(file);
  }
  PendingOutput output(out);
  output.write(bytes.data(), bytes.size());
  output.commit();
  // With the bytes on standard output, the line goes to standard error.
  std::ostream& line = host::isStandardStream(out) ? std::cerr : std::cout;
  line << "error=" << unsigned{result} << " read=" << bytes.size() << "\n";
  return 0;
}

int info(const std::string& in) {
  PackedInput input(in);
  PackedFile file;
  packedAssign(file, input.dosName());
  packedReset(file);
  if (packedError != 0) {
    std::cout << "error=" << unsigned{packedError} << " " << meaning(packedError) << "\n";
    return badFile;
  }
  const std::int32_t size = packedSize(file);
  packedClose(file);
  std::cout << "signature=OK version=" << unsigned{packedVersion} << " size=" << size << "\n";
  if (::isatty(STDOUT_FILENO)) {
    std::cerr << "qzk: the header only was checked; qzk test " << shown(in)
              << " decodes the whole stream\n";
  }
  return 0;
}

// One input and where its result goes.
struct Job {
  std::string in;
  std::string out;
  bool makeFolder = false;  // OUT's folder is made if need be (--out-dir)
};

// The inputs of FILE... with --out-dir DIR: a file becomes DIR/its name, a
// folder's files (all the way down) keep their places below DIR. Empty
// with a usage problem in `problem`.
std::vector<Job> jobsInto(const std::vector<std::string>& files, const std::string& dir,
                          std::string& problem) {
  std::vector<Job> jobs;
  std::map<fs::path, std::string> taken;
  const auto add = [&](const fs::path& in, const fs::path& relative) {
    const fs::path out = fs::path(dir) / relative;
    std::error_code ec;
    if (fs::equivalent(in, out, ec)) {
      problem = in.string() + " would be written over itself";
    } else if (const auto [at, fresh] = taken.emplace(out.lexically_normal(), in.string());
               !fresh) {
      problem = at->second + " and " + in.string() + " would both write " + out.string();
    }
    jobs.push_back({in.string(), out.string(), true});
  };
  for (const std::string& file : files) {
    std::error_code ec;
    if (host::isStandardStream(file)) {
      problem = "standard input has no name to write under --out-dir";
    } else if (fs::is_directory(file, ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(file, ec)) {
        if (entry.is_regular_file(ec)) add(entry.path(), entry.path().lexically_relative(file));
      }
    } else {
      add(file, fs::path(file).filename());
    }
    if (!problem.empty()) return {};
  }
  return jobs;
}

// Runs every job, going on after one fails (as gzip does); exit 1 when any did.
template <typename Work>
int runAll(const std::vector<Job>& jobs, bool verbose, Work work) {
  int code = 0;
  for (const Job& job : jobs) {
    try {
      if (job.makeFolder) fs::create_directories(fs::path(job.out).parent_path());
      work(job);
      if (verbose) std::cerr << "qzk: " << shown(job.in) << " -> " << job.out << "\n";
    } catch (const Failure& failure) {
      std::cerr << "qzk: " << failure.message << "\n";
      code = badFile;
    } catch (const std::exception& e) {
      std::cerr << "qzk: " << shown(job.in) << ": " << e.what() << "\n";
      code = badFile;
    }
  }
  return code;
}

struct FileOptions {
  std::vector<std::string> files;
  std::string outDir;
  bool verbose = false;
};

CLI::App* addFileCommand(CLI::App& app, const std::string& name, const std::string& help,
                         FileOptions& options) {
  CLI::App* command = app.add_subcommand(name, help);
  command->add_option("FILES", options.files, "IN OUT, or with --out-dir the inputs")
      ->required()
      ->type_name("FILE");
  command
      ->add_option("--out-dir", options.outDir,
                   "write each input into DIR under its own name; a folder's files keep "
                   "their places below DIR")
      ->type_name("DIR");
  command->add_flag("-v,--verbose", options.verbose, "say which file went where");
  return command;
}

// The jobs of a pack or unpack command line, or a usage problem.
std::vector<Job> fileJobs(const FileOptions& o, std::string& problem) {
  if (!o.outDir.empty()) return jobsInto(o.files, o.outDir, problem);
  if (o.files.size() != 2) {
    problem = "give IN and OUT, or several inputs with --out-dir DIR";
    return {};
  }
  std::error_code ec;
  if (fs::is_directory(o.files[0], ec)) {
    problem = o.files[0] + " is a folder; its files go into a folder with --out-dir DIR";
    return {};
  }
  return {{o.files[0], o.files[1]}};
}

}  // namespace

int main(int argc, char** argv) {
  host::reserveStandardDescriptors();
  CLI::App app{"qzk: packs, unpacks, reads and checks packed data files", "qzk"};
  app.require_subcommand(1);
  app.footer(
      "\"-\" stands for standard input as IN and for standard output as OUT.\n"
      "The show's data files (build/data/) are packed under their plain names: vorlek2.s3m is "
      "the packed song, the .pcx files the packed pictures. The plain song is "
      "build/tools/songmaker/vorlek2.s3m, the plain pictures are in "
      "build/tools/picmaker/pictures/; qzk unpack gives the same bytes back.\n"
      "qzk info reads the header only; qzk test decodes the whole stream and checks that it is "
      "the one qzk pack makes of those bytes (the format has no checksum), so it finds a file "
      "cut short or changed after packing.");
  std::string in;
  std::string out;
  std::int32_t start = 0;
  std::uint16_t count = 0;
  FileOptions packOptions;
  FileOptions unpackOptions;
  std::vector<std::string> tested;

  auto* packCommand = addFileCommand(
      app, "pack", "pack IN into OUT, a packed file whose stream decodes to IN", packOptions);
  auto* unpackCommand = addFileCommand(
      app, "unpack", "unpack the packed file IN into OUT (the show's unpack-to-file)",
      unpackOptions);

  auto* readCommand = app.add_subcommand(
      "read",
      "open IN, seek to START, one read of COUNT bytes into OUT; prints 'error=E read=N' "
      "(on stderr when OUT is -)");
  readCommand->add_option("IN", in, "the packed file")->required()->type_name("FILE");
  readCommand->add_option("START", start, "the output position to seek to")
      ->required()
      ->check(host::wholeNumberIn(0, 0x7FFFFFFF));
  readCommand->add_option("COUNT", count, "the bytes to read, 0 to 65535")
      ->required()
      ->check(host::wholeNumberIn(0, 0xFFFF));
  readCommand->add_option("OUT", out, "receives the bytes delivered")
      ->required()
      ->type_name("FILE");

  auto* infoCommand = app.add_subcommand(
      "info",
      "check IN's header only: one line 'signature=OK version=10 size=N', or the open or check "
      "code and its meaning (exit 1)");
  infoCommand->add_option("IN", in, "the packed file")->required()->type_name("FILE");

  auto* testCommand = app.add_subcommand(
      "test",
      "decode the whole stream of each file (a folder's files all the way down), writing "
      "nothing: 'FILE: OK (N bytes)', or what is wrong (exit 1)");
  testCommand->add_option("FILES", tested, "the packed files")->required()->type_name("FILE");

  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;

  try {
    std::string problem;
    if (*packCommand || *unpackCommand) {
      const FileOptions& o = *packCommand ? packOptions : unpackOptions;
      const std::vector<Job> jobs = fileJobs(o, problem);
      if (!problem.empty()) return host::usageError(app, problem);
      if (*packCommand) return runAll(jobs, o.verbose, [](const Job& j) { pack(j.in, j.out); });
      return runAll(jobs, o.verbose, [](const Job& j) { unpack(j.in, j.out); });
    }
    if (*readCommand) return read(in, start, count, out);
    if (*testCommand) {
      std::vector<Job> jobs;
      for (const std::string& file : tested) {
        std::error_code ec;
        if (!host::isStandardStream(file) && fs::is_directory(file, ec)) {
          for (const auto& entry : fs::recursive_directory_iterator(file, ec)) {
            if (entry.is_regular_file(ec)) jobs.push_back({entry.path().string(), ""});
          }
        } else {
          jobs.push_back({file, ""});
        }
      }
      return runAll(jobs, false, [](const Job& j) {
        const std::int32_t size = test(j.in);
        std::cout << shown(j.in) << ": OK (" << size << " bytes)\n";
      });
    }
    return info(in);
  } catch (const Failure& failure) {
    std::cerr << "qzk: " << failure.message << "\n";
    return badFile;
  } catch (const std::exception& e) {
    std::cerr << "qzk: " << e.what() << "\n";
    return badFile;
  }
}
