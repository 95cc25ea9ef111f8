// DOS names from arbitrary bytes, against a data folder that holds what a
// user or an attacker might leave there: names that differ only in case, a
// subfolder, symbolic links to a file and a folder outside, a FIFO and a
// directory named like pictures. The first byte chooses the operation (open
// to read, open to write, create, erase, or only the name mapping); the rest
// is the name. Nothing may resolve or open outside the data folder and drive
// C:, no open may block, and the same name maps the same way twice.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_machine.h"
#include "platform/dos_names.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view secret = "OUTSIDE";

struct Folders {
  Folders(FuzzMachine& fuzz) : outside(fuzz.folder().string() + "-outside") {
    const auto put = [](const fs::path& path, std::string_view text) {
      std::ofstream(path, std::ios::binary) << text;
    };
    fs::create_directories(outside / "inside");
    put(outside / "secret.pcx", secret);
    put(outside / "inside" / "x.pcx", secret);
    const fs::path data = fuzz.folder();
    put(data / "VORLEK2.S3M", "upper");
    put(data / "vorlek2.s3m", "lower");
    put(data / "olenmin\xC3\xA4.en", "umlaut");
    fs::create_directories(data / "Sub" / "deeper");
    put(data / "Sub" / "INNER.PCX", "inner");
    put(data / "Sub" / "deeper" / "x.pcx", "deep");
    fs::create_directories(data / "DIR.PCX");
    ::mkfifo((data / "PIPE.PCX").c_str(), 0600);
    std::error_code ec;
    fs::create_symlink(outside / "secret.pcx", data / "LINK.PCX", ec);
    fs::create_directory_symlink(outside / "inside", data / "OUT", ec);
    fs::create_directory_symlink(outside / "inside", data / "Sub" / "UP", ec);
    roots[0] = fs::canonical(data);
    roots[1] = fs::canonical(fuzz.machine().dos().folders().driveC);
  }
  ~Folders() {
    std::error_code ec;
    fs::remove_all(outside, ec);
  }
  fs::path outside;
  fs::path roots[2];
};

bool beneath(const fs::path& path, const fs::path& root) {
  const fs::path normal = path.lexically_normal();
  const auto [end, rest] = std::mismatch(root.begin(), root.end(), normal.begin(), normal.end());
  return end == root.end();
}

void checkMapping(const std::variant<platform::ResolvedName, platform::DosError>& r,
                  const Folders& folders) {
  const auto* name = std::get_if<platform::ResolvedName>(&r);
  if (!name) return;
  const fs::path& root = folders.roots[name->writable ? 1 : 0];
  if (!beneath(name->path, root) || name->relative.empty() || name->relative.front() == '/')
    std::abort();
  for (const auto& part : fs::path(name->relative)) {
    if (part == ".." || part == ".") std::abort();
  }
  // No step of the way is a link.
  fs::path walk = root;
  for (const auto& part : fs::path(name->relative)) {
    walk /= part;
    std::error_code ec;
    if (fs::is_symlink(walk, ec)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine fuzz;
  static const Folders folders(fuzz);
  if (size < 1 || size > 300) return 0;
  platform::Dos& dos = fuzz.machine().dos();
  const std::uint8_t op = data[0] % 5;
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto first = platform::resolveDosName(name, dos.folders(), op == 2);
  checkMapping(first, folders);
  const auto again = platform::resolveDosName(name, dos.folders(), op == 2);
  if (first.index() != again.index()) std::abort();
  if (const auto* a = std::get_if<platform::ResolvedName>(&first)) {
    if (a->relative != std::get<platform::ResolvedName>(again).relative) std::abort();
  }

  if (op == 0 || op == 1) {
    const auto h = dos.open(name, op);
    if (h.ok()) {
      char bytes[16] = {};
      const auto n = dos.read(h.value, reinterpret_cast<std::uint8_t*>(bytes), sizeof bytes);
      if (std::string_view(bytes, n.value) == secret) std::abort();
      dos.close(h.value);
    }
  } else if (op == 2) {
    const auto h = dos.create(name);
    if (h.ok()) {
      dos.close(h.value);
      // Only drive C: takes new files; clear it for the next input.
      if (dos.erase(name) != platform::DosError::none) std::abort();
    }
  } else if (op == 3) {
    dos.erase(name);
  }
  if (dos.driveCUsed() != 0) std::abort();
  return 0;
}
