// qzk: packs, unpacks, reads and checks the show's packed data files. Every
// command but pack runs the show's own packed-file code on an emulated PC whose
// current directory is the folder of IN.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "packed/packed_file.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/pc_binding.h"
#include "tools/qzk/packer.h"

namespace {

namespace fs = std::filesystem;

constexpr int badArguments = 2;
constexpr int badFile = 1;

struct Failure {
  std::string message;
};

std::vector<std::uint8_t> readHostFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw Failure{path.string() + ": is a folder, not a file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path.string() + ": cannot read it"};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure{path.string() + ": cannot read it"};
  return bytes;
}

void writeHostFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw Failure{path.string() + ": cannot write it"};
}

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
// host name that DOS cannot say is copied into a private folder first.
class PackedInput {
 public:
  explicit PackedInput(const fs::path& in) {
    const fs::path path = fs::absolute(in);
    fs::path folder = path.parent_path();
    dosName_ = path.filename().string();
    std::error_code ec;
    if (fs::exists(path, ec) && !dosCanName(folder, path)) {
      copy_ = std::make_unique<platform::TemporaryFolder>();
      folder = copy_->path();
      dosName_ = "PACKED.QZK";
      if (!fs::copy_file(path, folder / dosName_, ec))
        throw Failure{in.string() + ": cannot read it"};
    }
    platform::Machine::Config config;
    config.dos.dataDir = folder;
    config.dos.standardOutput = [](std::string_view) {};
    // The packed-file code reads the data folder only.
    config.dos.driveC = false;
    machine_ = std::make_unique<platform::Machine>(config);
    binding_ = std::make_unique<pc::MachineBinding>(*machine_);
  }

  const std::string& dosName() const { return dosName_; }
  platform::Machine& machine() { return *machine_; }

 private:
  bool dosCanName(const fs::path& folder, const fs::path& path) const {
    for (const char c : dosName_) {
      if (c < 0x20 || c > 0x7E) return false;
    }
    const platform::DosFolders folders{folder, folder};
    const auto resolved = platform::resolveDosName(dosName_, folders, false);
    const auto* name = std::get_if<platform::ResolvedName>(&resolved);
    std::error_code ec;
    return name && fs::equivalent(name->path, path, ec);
  }

  std::string dosName_;
  std::unique_ptr<platform::TemporaryFolder> copy_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<pc::MachineBinding> binding_;
};

// The unpacked bytes, written in large pieces to a new file beside OUT that
// takes OUT's place only once the whole file has unpacked; until then OUT
// stays as it was, and a failure leaves nothing behind.
class PendingOutput {
 public:
  explicit PendingOutput(const fs::path& out) : out_(out) {
    std::string pattern =
        (out.parent_path() / ("." + out.filename().string() + ".XXXXXX")).string();
    // mkstemp makes a file of its own (mode 0600), never one that was there.
    fd_ = platform::UniqueFd(::mkstemp(pattern.data()));
    if (!fd_.valid()) throw Failure{out.string() + ": cannot write it"};
    temporary_ = pattern;
    buffer_.reserve(pieceBytes);
  }
  ~PendingOutput() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  void write(const std::uint8_t* bytes, std::size_t count) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    if (buffer_.size() >= pieceBytes) flush();
  }

  void commit() {
    flush();
    if (::close(fd_.release()) != 0) throw Failure{out_.string() + ": cannot write it"};
    // A rename that replaces a file makes the file system write the new one
    // out at once; with the old one removed first it need not. A folder
    // named OUT stays, and the rename fails on it.
    ::unlink(out_.c_str());
    if (::rename(temporary_.c_str(), out_.c_str()) != 0) {
      throw Failure{out_.string() + ": cannot write it"};
    }
    temporary_.clear();
  }

 private:
  // Every fresh page of memory costs a fault, and the piece is used again
  // for each write: 64 KiB writes cost as little as larger ones.
  static constexpr std::size_t pieceBytes = 1 << 16;

  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_.get(), buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw Failure{out_.string() + ": cannot write it"};
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }

  fs::path out_;
  std::string temporary_;
  platform::UniqueFd fd_;
  std::vector<std::uint8_t> buffer_;
};

int pack(const std::string& in, const std::string& out) {
  const std::vector<std::uint8_t> data = readHostFile(in);
  try {
    writeHostFile(out, qzk::packFile(data));
  } catch (const qzk::TooLarge& e) {
    throw Failure{in + ": " + e.what()};
  }
  return 0;
}

int unpack(const std::string& in, const std::string& out) {
  PackedInput input(in);
  PackedFile file;
  packedAssign(file, input.dosName());
  packedReset(file);
  if (packedError != 0) throw Failure{in + ": " + meaning(packedError)};
  PendingOutput output(out);
  const bool whole = readPieces(file, [&output](std::uint16_t n) { output.write(workPalette, n); });
  packedClose(file);
  if (!whole) throw Failure{in + ": " + meaning(packedDamaged)};
  output.commit();
  return 0;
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
  writeHostFile(out, bytes);
  std::cout << "error=" << unsigned{result} << " read=" << bytes.size() << "\n";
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
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qzk: packs, unpacks, reads and checks packed data files"};
  app.require_subcommand(1);
  std::string in;
  std::string out;
  std::int32_t start = 0;
  std::uint16_t count = 0;

  auto* packCommand =
      app.add_subcommand("pack", "write OUT, a packed file whose stream decodes to IN");
  packCommand->add_option("IN", in, "the plain file")->required();
  packCommand->add_option("OUT", out, "the packed file to write")->required();

  auto* unpackCommand =
      app.add_subcommand("unpack", "unpack a whole packed file (the show's unpack-to-file)");
  unpackCommand->add_option("IN", in, "the packed file")->required();
  unpackCommand->add_option("OUT", out, "the plain file to write")->required();

  auto* readCommand = app.add_subcommand(
      "read", "open IN, seek to START, one read of COUNT bytes into OUT; prints 'error=E read=N'");
  readCommand->add_option("IN", in, "the packed file")->required();
  readCommand->add_option("START", start, "the output position to seek to")
      ->required()
      ->check(CLI::Range(0, 0x7FFFFFFF));
  readCommand->add_option("COUNT", count, "the bytes to read, 0..65535")->required();
  readCommand->add_option("OUT", out, "receives the bytes delivered")->required();

  auto* infoCommand = app.add_subcommand(
      "info",
      "one line: 'signature=OK version=10 size=N', or the open or check code and its meaning "
      "(exit 1)");
  infoCommand->add_option("IN", in, "the packed file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "qzk: " << e.what() << "\n";
    return badArguments;
  }

  try {
    if (*packCommand) return pack(in, out);
    if (*unpackCommand) return unpack(in, out);
    if (*readCommand) return read(in, start, count, out);
    return info(in);
  } catch (const Failure& failure) {
    std::cerr << "qzk: " << failure.message << "\n";
    return badFile;
  } catch (const std::exception& e) {
    std::cerr << "qzk: " << e.what() << "\n";
    return badFile;
  }
}
