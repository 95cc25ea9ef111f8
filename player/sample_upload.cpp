#include "player/sample_upload.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"
#include "player/card.h"
#include "player/module_file.h"
#include "player/player_state.h"

namespace {

constexpr std::uint32_t scratchPhysical = std::uint32_t{scratchSegment} * 16;
// A piece that starts on a 32-byte boundary: the card takes DMA start
// addresses in 16-byte units, and in 32-byte units on 16-bit channels.
constexpr std::uint32_t alignedTailBytes = 32;

// 8237 mode and single-mask values: a single transfer, the address going up,
// from memory to the device; the mask bit beside the channel number.
constexpr std::uint8_t dmaModeSingle = 0x40;
constexpr std::uint8_t dmaModeRead = 0x08;
constexpr std::uint8_t dmaMaskOn = 0x04;

std::uint8_t* scratch() {
  return pc::memoryAt(scratchSegment);
}

bool wideChannel() {
  return cardDma >= 4;
}

void acknowledgeDma() {
  gusRead8(gf1DmaControl);
  gusIn8(irqStatusPort);
}

void programController(std::uint16_t address, std::uint8_t page, std::uint16_t count) {
  const DmaPorts ports = dmaPorts(cardDma);
  const auto channel = static_cast<std::uint8_t>(cardDma & 3);
  pc::outPort8(ports.singleMask, static_cast<std::uint8_t>(channel | dmaMaskOn));
  pc::outPort8(ports.clearFlipFlop, 0);
  pc::outPort8(ports.mode, static_cast<std::uint8_t>(dmaModeSingle | dmaModeRead | channel));
  pc::outPort8(ports.address, static_cast<std::uint8_t>(address));
  pc::outPort8(ports.address, static_cast<std::uint8_t>(address >> 8));
  pc::outPort8(ports.count, static_cast<std::uint8_t>(count));
  pc::outPort8(ports.count, static_cast<std::uint8_t>(count >> 8));
  pc::outPort8(ports.page, page);
  pc::outPort8(ports.singleMask, channel);
}

bool waitTerminalCount() {
  const DmaPorts ports = dmaPorts(cardDma);
  const auto bit = static_cast<std::uint8_t>(1u << (cardDma & 3));
  for (int reads = 0; reads < dmaWaitReads; ++reads) {
    if (pc::inPort8(ports.status) & bit) return true;
  }
  // Leave neither side waiting for a transfer that will not come.
  pc::outPort8(ports.singleMask, static_cast<std::uint8_t>((cardDma & 3) | dmaMaskOn));
  gusWrite8(gf1DmaControl, 0);
  return false;
}

std::uint8_t dmaControlValue(std::uint8_t base) {
  return static_cast<std::uint8_t>(base | (wideChannel() ? dmaControlWideChannel : 0));
}

bool warmUp() {
  pc::InterruptsMasked masked;
  for (int i = 0; i < 4; ++i) {
    acknowledgeDma();
    programController(0, 0, 1);
    gusWrite16(gf1DmaStartAddress, 0);
    gusWrite8(gf1DmaControl, dmaControlValue(dmaControlEnable | dmaControlTcIrq));
    if (!waitTerminalCount()) return false;
    acknowledgeDma();
  }
  return true;
}

// One DMA transfer of n bytes from the start of the staging window.
bool transfer(std::uint32_t bytes, std::uint32_t cardAddress) {
  pc::InterruptsMasked masked;
  acknowledgeDma();
  auto address = static_cast<std::uint16_t>(scratchPhysical & 0xFFFF);
  auto count = static_cast<std::uint16_t>(bytes);
  if (wideChannel()) {
    address = static_cast<std::uint16_t>((scratchPhysical >> 1) & 0xFFFF);
    count = static_cast<std::uint16_t>(bytes >> 1);
  }
  // The controller moves count + 1 units; the extra one falls on the fix-up
  // byte or on the start of the next piece, which is written later.
  programController(address, static_cast<std::uint8_t>(scratchPhysical >> 16), count);
  const std::uint32_t start = wideChannel() ? translate16(cardAddress) : cardAddress;
  gusWrite16(gf1DmaStartAddress, static_cast<std::uint16_t>(start >> 4));
  gusWrite8(gf1DmaControl, dmaControlValue(dmaControlEnable | dmaControlTcIrq | dmaControlInvert));
  if (!waitTerminalCount()) return false;
  acknowledgeDma();
  return true;
}

// Moves the staged bytes from `from` on to the start of the window.
void restage(std::uint32_t from, std::uint32_t bytes) {
  std::memmove(scratch(), scratch() + from, bytes);
}

// A block from the start of the window, split where it crosses a bank. The
// rest is moved down in whole 4-byte units, so the byte the controller moves
// past it is the staged byte that follows it.
bool sendBlock(std::uint32_t bytes, std::uint32_t cardAddress) {
  const std::uint32_t reach = (cardAddress & (cardBankBytes - 1)) + bytes;
  if (reach < cardBankBytes) return transfer(bytes, cardAddress);
  const std::uint32_t over = reach - cardBankBytes;
  const std::uint32_t first = bytes - over;
  if (!transfer(first, cardAddress)) return false;
  restage(first, (over + 3) & ~3u);
  return transfer(over, cardAddress + first);
}

bool uploadByDma(std::uint32_t bytes, std::uint32_t cardAddress) {
  if (dmaWarmUpNeeded) {
    if (!warmUp()) return false;
    dmaWarmUpNeeded = false;
  }
  bytes = (bytes + 1) & ~1u;
  if (bytes == 0x10000) {
    // One count register cannot move 65,536 bytes: the last 32 go as a
    // piece of their own, at an address the card can start a transfer on.
    const std::uint32_t head = bytes - alignedTailBytes;
    if (!sendBlock(head, cardAddress)) return false;
    restage(head, alignedTailBytes);
    return sendBlock(alignedTailBytes, cardAddress + head);
  }
  return sendBlock(bytes, cardAddress);
}

void uploadByProgrammedIo(std::uint32_t bytes, std::uint32_t cardAddress) {
  std::uint8_t* data = scratch();
  for (std::uint32_t i = 0; i < bytes; ++i) data[i] ^= 0x80;
  for (std::uint32_t i = 0; i < bytes; ++i) gusPoke(cardAddress + i, data[i]);
}

void placeSample(std::uint32_t next) {
  CardBanks& banks = song.cardBanks;
  const std::uint32_t bank = std::min<std::uint32_t>(next >> 18, 3);
  for (std::uint32_t b = 0; b < banks.size(); ++b) {
    banks[b] = b < bank ? cardBankBytes : 0;
  }
  banks[bank] = next - bank * cardBankBytes;
}

// Reads `bytes` bytes from the file position in pieces through pieceBuffer;
// take(done, piece) sees each piece after the `done` bytes before it.
template <typename Take>
bool readInPieces(std::uint16_t handle, std::uint32_t bytes, Take take) {
  for (std::uint32_t done = 0; done < bytes;) {
    const auto piece = std::min<std::uint32_t>(bytes - done, pieceBuffer.size());
    if (!readModule(handle, pieceBuffer.data(), static_cast<std::uint16_t>(piece))) return false;
    take(done, piece);
    done += piece;
  }
  return true;
}

// Reads a sample's data from the file position and keeps one byte a point
// at the start of the window, as the card takes them: an 8-bit point as it
// is, of a 16-bit point its high byte; of a stereo sample the left channel,
// which comes first. The whole sample is read, so the file must hold it.
bool stageSample(std::uint16_t handle, std::uint16_t points, std::uint8_t fileFlags) {
  std::uint8_t* data = scratch();
  const bool wide = (fileFlags & sample16Bit) != 0;
  const std::uint32_t channelBytes = std::uint32_t{points} * (wide ? 2 : 1);
  const bool left = wide ? readInPieces(handle, channelBytes,
                                        [&](std::uint32_t done, std::uint32_t piece) {
                                          for (std::uint32_t j = 1; j < piece; j += 2) {
                                            data[(done + j) / 2] = pieceBuffer[j];
                                          }
                                        })
                         : readModule(handle, data, points);
  if (!left) return false;
  return !(fileFlags & sampleStereo) ||
         readInPieces(handle, channelBytes, [](std::uint32_t, std::uint32_t) {});
}

// Holds the largest free DOS block while the staging window is in use.
class StagingHold {
 public:
  StagingHold() {
    std::uint16_t paragraphs = 0;
    if (!allocateLargestBlock(segment_, paragraphs)) return;
    held_ = true;
    const std::uint32_t end = (std::uint32_t{segment_} + paragraphs) * 16;
    covers_ = segment_ <= scratchSegment && end >= scratchPhysical + scratchBytes;
  }
  ~StagingHold() {
    if (held_) pc::dos().free(segment_);
  }
  StagingHold(const StagingHold&) = delete;
  StagingHold& operator=(const StagingHold&) = delete;
  bool coversWindow() const { return held_ && covers_; }

 private:
  std::uint16_t segment_ = 0;
  bool held_ = false;
  bool covers_ = false;
};

}  // namespace

DmaPorts dmaPorts(std::uint16_t channel) {
  static constexpr std::array<DmaPorts, 8> table = {{
      {0x00, 0x01, 0x87, 0x08, 0x0A, 0x0B, 0x0C},
      {0x02, 0x03, 0x83, 0x08, 0x0A, 0x0B, 0x0C},
      {0x04, 0x05, 0x81, 0x08, 0x0A, 0x0B, 0x0C},
      {0x06, 0x07, 0x82, 0x08, 0x0A, 0x0B, 0x0C},
      {0xC0, 0xC2, 0x8F, 0xD0, 0xD4, 0xD6, 0xD8},
      {0xC4, 0xC6, 0x8B, 0xD0, 0xD4, 0xD6, 0xD8},
      {0xC8, 0xCA, 0x89, 0xD0, 0xD4, 0xD6, 0xD8},
      {0xCC, 0xCE, 0x8A, 0xD0, 0xD4, 0xD6, 0xD8},
  }};
  return table[channel & 7];
}

bool uploadStaged(std::uint32_t bytes, std::uint32_t cardAddress) {
  if (bytes == 0 || !cardPresent()) return true;
  if (uploadMode != 0) return uploadByDma(bytes, cardAddress);
  uploadByProgrammedIo(bytes, cardAddress);
  return true;
}

std::uint8_t uploadSamples(std::uint16_t handle) {
  StagingHold hold;
  if (!hold.coversWindow()) return loadOutOfMemory;
  for (std::uint16_t i = 0; i < song.instrumentCount; ++i) {
    std::uint8_t* bytes = sampleRecordBytes(song.instruments[i], 0);
    if (!bytes) continue;
    auto sample = loadRecord<SampleRecord>(bytes);
    if (!seekModule(handle, sample.cardAddress) ||
        !stageSample(handle, static_cast<std::uint16_t>(sample.length), sampleFileFlags[i])) {
      return loadCorrupted;
    }
    std::uint32_t end = sample.length;
    if (sample.loopMode != 0 && sample.length >= sample.end) end = sample.end;
    sample.end = end;
    const std::uint32_t address =
        song.cardBanks[0] + song.cardBanks[1] + song.cardBanks[2] + song.cardBanks[3];
    sample.cardAddress = address;
    storeRecord(bytes, sample);

    std::uint32_t next = address + end + 1;
    if (uploadMode != 0) next = (next + 31) & ~31u;
    placeSample(next);
    if (!uploadStaged(end, address)) return loadCorrupted;
  }
  return loadOk;
}

void fixLoopEnds() {
  for (std::uint16_t i = 0; i < song.instrumentCount; ++i) {
    const auto instrument = loadRecord<InstrumentRecord>(song.instruments[i]);
    for (std::uint16_t s = 0; s < instrument.sampleCount; ++s) {
      const auto sample = loadRecord<SampleRecord>(sampleRecordBytes(song.instruments[i], s));
      const std::uint32_t a = sample.cardAddress;
      const std::uint32_t e = sample.end;
      if (sample.is16Bit) {
        const std::uint32_t source = sample.loopMode == 1 ? sample.loopStart : e - 2;
        gusPoke(a + e, gusPeek(a + source));
        gusPoke(a + e + 1, gusPeek(a + source + 1));
      } else {
        const std::uint32_t source = sample.loopMode != 0 ? sample.loopStart : e - 1;
        gusPoke(a + e, gusPeek(a + source));
      }
    }
  }
}
