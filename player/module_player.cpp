/*
 * Puts the options of a load into the shared player state, runs the loader and hands back the
 * loadResult it leaves there. Both load calls share one path, and the options must be set before
 * it starts because the loader gets only the file name as an argument. Freeing stops the replay
 * first and then gives back the song's two DOS blocks.
 */
#include "player/module_player.h"

#include <array>
#include <cstring>

#include "platform/pc.h"
#include "player/replay/playback.h"
#include "player/s3m_loader.h"

namespace {

// The name as DOS takes it: at most 255 characters, ended by a zero byte.
std::array<char, 256> dosName(std::string_view fileName) {
  // The array starts zeroed and the copy stops at 255 characters, so the last byte stays zero.
  std::array<char, 256> name{};
  const std::size_t length = std::min(fileName.size(), name.size() - 1);
  std::memcpy(name.data(), fileName.data(), length);
  return name;
}

std::uint8_t load(std::string_view fileName, std::uint32_t offset) {
  const auto name = dosName(fileName);
  startOffset = offset;
  loadModuleFile(name.data());
  return static_cast<std::uint8_t>(loadResult);
}

}  // namespace

std::uint8_t loadModule(std::string_view fileName, std::uint32_t offset, std::uint8_t dmaUpload) {
  uploadMode = dmaUpload;
  // DMA needs a channel; there is none at 0 and none above 7.
  if (cardDma == 0 || cardDma > 7) uploadMode = 0;
  noSamplesFlag = 0;
  return load(fileName, offset);
}

std::uint8_t loadModuleNoSamples(std::string_view fileName, std::uint32_t offset,
                                 std::uint8_t dmaUpload) {
  uploadMode = dmaUpload;
  noSamplesFlag = 1;
  const std::uint8_t result = load(fileName, offset);
  // Cleared again so that the flag is 1 only while this load runs.
  noSamplesFlag = 0;
  return result;
}

void freeModule() {
  stopPlayback();
  if (patternBlock != 0) pc::dos().free(patternBlock);
  if (instrumentBlock != 0) pc::dos().free(instrumentBlock);
  // Zero marks a block as not held, so a second call does not free it again.
  patternBlock = 0;
  instrumentBlock = 0;
}

std::uint32_t moduleBytes() {
  return moduleByteCount;
}

std::uint32_t cardMemoryUsed() {
  return song.cardBanks[0] + song.cardBanks[1] + song.cardBanks[2] + song.cardBanks[3];
}

const char* loadResultText(std::uint8_t result) {
  switch (result) {
    case loadFileNotFound:
      return "File not found";
    case loadOutOfMemory:
      return "Out of memory";
    case loadUnknownFormat:
      return "Unknown module format";
    case loadCorrupted:
      return "Corrupted module";
    default:
      return "load failed";
  }
}
