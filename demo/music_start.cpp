#include "demo/music_start.h"

#include <array>
#include <string_view>

#include "packed/packed_file.h"
#include "platform/pc.h"
#include "player/module_player.h"
#include "player/replay/playback.h"
#include "player/ultrasnd.h"

namespace {

constexpr std::string_view progressMark = "\xDB\xDB";
constexpr std::string_view moduleName = "vorlek2.s3m";
// 14 characters; the a-umlaut is code page 437's byte 84h.
constexpr std::string_view temporaryName = "c:\\olenmin\x84.en";
constexpr std::string_view lineEnd = "\r\n";
// What the result line says for each load code; 7 and above say nothing.
constexpr std::array<std::string_view, 7> loadMessages = {
    "\xDB\xDB",        "File not found",        "File read error",
    "Out of memory",   "Unknown module format", "Unknown module version",
    "Corrupted module"};

constexpr std::uint8_t automaticAmplification = 255;
constexpr std::uint8_t panSeparation = 36;
constexpr std::uint8_t onCardTimer = 1;

void writeText(std::string_view text) {
  pc::dos().writeStandardOutput(text);
}

// Bind, open with a record size of 128, close, erase: nothing is checked, a
// failure here shows nowhere.
void deleteTemporaryFile() {
  platform::Dos& dos = pc::dos();
  const auto file = dos.open(temporaryName, 2);
  if (file.ok()) dos.close(file.value);
  dos.erase(temporaryName);
}

}  // namespace

void musicLoad() {
  writeText(progressMark);
  setCardIrq(ultrasndIrq());
  setCardDma(ultrasndDma());
  setCardPort(ultrasndPort());
  unpackToFile(temporaryName, moduleName);
  const std::uint8_t code = loadModule(temporaryName, 0, 1);
  deleteTemporaryFile();
  if (code < loadMessages.size()) {
    writeText(loadMessages[code]);
    writeText(lineEnd);
  }
  if (code != 0) pc::dos().exit(0);
}

void musicPlay() {
  startPlayback(automaticAmplification, panSeparation, onCardTimer);
}

void musicStop() {
  stopPlayback();
  freeModule();
}
