#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/cp437.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

unsigned char foldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  // The CP437 capitals of the Latin letters that have a small form there.
  switch (c) {
    case 0x80:
      return 0x87;  // Ç
    case 0x8E:
      return 0x84;  // Ä
    case 0x8F:
      return 0x86;  // Å
    case 0x90:
      return 0x82;  // É
    case 0x92:
      return 0x91;  // Æ
    case 0x99:
      return 0x94;  // Ö
    case 0x9A:
      return 0x81;  // Ü
    case 0xA5:
      return 0xA4;  // Ñ
    default:
      return c;
  }
}

std::string folded(std::string_view cp437) {
  std::string out(cp437);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(foldCase(static_cast<unsigned char>(c))); });
  return out;
}

// A host file name as CP437 bytes, or nothing if it has characters the code
// page lacks (such a file cannot be named from DOS).
std::optional<std::string> hostNameToCp437(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    int extra = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else {
      return std::nullopt;
    }
    if (i + extra >= utf8.size() && extra > 0) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cont & 0x3F);
    }
    i += 1 + extra;
    const auto byte = unicodeToCp437(c);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

bool validComponent(std::string_view part) {
  if (part.empty() || part == "..") return false;
  for (const char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || std::string_view("\"*?<>|:+=;,[]").find(ch) != std::string_view::npos)
      return false;
  }
  std::string base = folded(part.substr(0, part.find('.')));
  static constexpr std::array<std::string_view, 6> devices = {"con", "prn",    "aux",
                                                              "nul", "clock$", "emmxxxx0"};
  if (std::find(devices.begin(), devices.end(), base) != devices.end()) return false;
  if (base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' &&
      base[3] <= '9')
    return false;
  return true;
}

struct Match {
  std::optional<fs::path> entry;
  bool link = false;         // a symbolic link has the name
  bool tooManyOpen = false;  // the folder could not be listed: no descriptor left
};

// The entry of dir whose name matches part without regard to case, the
// first in byte order of several; symbolic links are never matched, so none
// can lead outside the folder.
Match findEntry(const fs::path& dir, std::string_view part) {
  std::error_code ec;
  const std::string want = folded(part);
  Match match;
  fs::directory_iterator entries(dir, ec);
  if (ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system) {
    match.tooManyOpen = true;
    return match;
  }
  for (const auto& entry : entries) {
    const auto name = hostNameToCp437(entry.path().filename().string());
    if (!name || folded(*name) != want) continue;
    if (entry.is_symlink(ec)) {
      match.link = true;
    } else if (!match.entry ||
               entry.path().filename().native() < match.entry->filename().native()) {
      match.entry = entry.path();
    }
  }
  return match;
}

}  // namespace

std::variant<ResolvedName, DosError> resolveDosName(std::string_view dosName,
                                                    const DosFolders& folders, bool mayCreate) {
  std::string_view rest = dosName;
  fs::path dir = folders.data;
  bool writable = false;
  if (rest.size() >= 2 && rest[1] == ':') {
    const unsigned char drive = foldCase(static_cast<unsigned char>(rest[0]));
    if (drive == 'c') {
      if (folders.driveC.empty()) return DosError::pathNotFound;
      dir = folders.driveC;
      writable = true;
    } else if (drive != 'd') {
      return DosError::pathNotFound;
    }
    rest.remove_prefix(2);
  }
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, cut);
    if (cut == 0 && parts.empty() && part.empty()) {
      rest.remove_prefix(1);  // a leading separator: the root of the drive
      continue;
    }
    if (part != ".") parts.push_back(part);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
    if (rest.empty()) return DosError::fileNotFound;  // a trailing separator
  }
  if (parts.empty()) return DosError::fileNotFound;
  std::string relative;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!validComponent(parts[i])) return last ? DosError::fileNotFound : DosError::pathNotFound;
    const Match match = findEntry(dir, parts[i]);
    if (match.tooManyOpen) return DosError::tooManyOpenFiles;
    const std::optional<fs::path>& found = match.entry;
    std::error_code ec;
    if (!last) {
      if (!found || !fs::is_directory(*found, ec)) return DosError::pathNotFound;
      dir = *found;
      relative += found->filename().native() + '/';
      continue;
    }
    if (found) {
      if (fs::is_directory(*found, ec)) return DosError::accessDenied;
      return ResolvedName{*found, relative + found->filename().native(), true, writable};
    }
    if (!mayCreate) return DosError::fileNotFound;
    // A new file may not take the place of a link.
    if (match.link) return DosError::accessDenied;
    const fs::path created(cp437ToUtf8(parts[i]));
    return ResolvedName{dir / created, relative + created.native(), false, writable};
  }
  return DosError::fileNotFound;
}

}  // namespace platform
