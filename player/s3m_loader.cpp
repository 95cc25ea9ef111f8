#include "player/s3m_loader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/pc.h"
#include "player/card.h"
#include "player/module_file.h"
#include "player/player_state.h"
#include "player/sample_upload.h"

namespace {

constexpr std::uint16_t headerBytes = 96;
constexpr std::uint16_t instrumentHeaderBytes = 76;
constexpr std::uint32_t blockLimit = std::uint32_t{scratchSegment} * 16;

// Where a module's format shows: the S3M signature, the MOD signature (after
// 31 sample headers and the order table) and the XM one at the start.
constexpr std::size_t s3mSignatureAt = 0x2C;
constexpr std::size_t modSignatureAt = 1080;
constexpr std::size_t xmSignatureBytes = 16;

// S3M header fields, as offsets into its first 96 bytes.
constexpr std::size_t songNameBytes = 28;
constexpr std::size_t headerOrderCountAt = 0x20;
constexpr std::size_t headerInstrumentCountAt = 0x22;
constexpr std::size_t headerPatternCountAt = 0x24;
constexpr std::size_t headerFlagsAt = 0x26;
constexpr std::size_t headerTrackerAt = 0x28;
constexpr std::size_t headerGlobalVolumeAt = 0x30;
constexpr std::size_t headerSpeedAt = 0x31;
constexpr std::size_t headerTempoAt = 0x32;
constexpr std::size_t headerMasterVolumeAt = 0x33;
constexpr std::size_t headerDefaultPanAt = 0x35;
constexpr std::size_t headerChannelSettingsAt = 0x40;

constexpr std::uint16_t flagAmigaLimits = 0x10;
constexpr std::uint16_t flagFastVolumeSlides = 0x40;
constexpr std::uint16_t trackerWithFastSlides = 0x1300;
constexpr std::uint8_t masterVolumeStereo = 0x80;
constexpr std::uint8_t defaultPanTable = 0xFC;
constexpr std::size_t panTableBytes = 32;
// A channel setting with either bit is disabled (or an AdLib channel); bit 3
// puts an enabled one on the right.
constexpr std::uint8_t channelOff = 0x90;
constexpr std::uint8_t channelRight = 0x08;
constexpr std::uint8_t orderEnd = 255;
constexpr std::uint8_t orderMarker = 254;

// Instrument header fields, as offsets into its 76 bytes.
constexpr std::size_t instrumentTypeAt = 0x00;
constexpr std::size_t instrumentDataParagraphAt = 0x0E;
constexpr std::size_t instrumentLengthAt = 0x10;
constexpr std::size_t instrumentLoopBeginAt = 0x14;
constexpr std::size_t instrumentLoopEndAt = 0x18;
constexpr std::size_t instrumentVolumeAt = 0x1C;
constexpr std::size_t instrumentFlagsAt = 0x1F;
constexpr std::size_t instrumentC2SpeedAt = 0x20;
constexpr std::size_t instrumentNameAt = 0x30;
constexpr std::uint8_t sampleInstrument = 1;
constexpr std::uint8_t instrumentFlagLoop = 0x01;

// A packed S3M pattern entry: the file channel in bits 0-4 and what follows.
constexpr std::uint8_t entryChannelMask = 0x1F;
constexpr std::uint8_t entryNote = 0x20;     // note and instrument bytes
constexpr std::uint8_t entryVolume = 0x40;   // a volume byte
constexpr std::uint8_t entryCommand = 0x80;  // command and info bytes

std::uint16_t word(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Splits a linear address into a normalised segment and an offset of 0..15: 0x12345 becomes
// 0x1234:0x0005.
std::uint8_t* linear(std::uint32_t address) {
  return pc::memoryAt(static_cast<std::uint16_t>(address >> 4),
                      static_cast<std::uint16_t>(address & 15));
}

std::uint16_t paragraphsFor(std::uint32_t bytes) {
  return static_cast<std::uint16_t>((bytes + 15) / 16);
}

// A song block being filled: records go on at writeAt and must stay below
// limit, which is paragraph 0x9000 or the end of the block if that is lower.
struct BlockWriter {
  std::uint32_t writeAt = 0;
  std::uint32_t limit = 0;

  void start(std::uint16_t segment, std::uint16_t paragraphs) {
    writeAt = std::uint32_t{segment} * 16;
    limit = std::min(blockLimit, (std::uint32_t{segment} + paragraphs) * 16);
  }
  // A record may end exactly at the limit here, while reachedLimit already counts that state as
  // full.
  bool fits(std::uint32_t bytes) const { return writeAt + bytes <= limit; }
  bool reachedLimit() const { return writeAt >= limit; }
};

// A segment of 0 means no block, so this can be called after a partial load or twice in a row.
void releaseBlocks() {
  if (patternBlock != 0) pc::dos().free(patternBlock);
  if (instrumentBlock != 0) pc::dos().free(instrumentBlock);
  patternBlock = 0;
  instrumentBlock = 0;
}

// --- detection ---------------------------------------------------------------

// The channel count of a MOD signature (the four bytes at 1080), if it is one.
std::optional<std::uint16_t> modChannels(const std::uint8_t* signature) {
  const auto is = [&](const char* text) { return std::memcmp(signature, text, 4) == 0; };
  if (is("M.K.") || is("M!K!") || is("FLT4")) return 4;
  if (is("OCTA")) return 8;
  // The digits are ASCII: "6CHN" gives 6, and "12CH" below gives 12.
  if (std::memcmp(signature + 1, "CHN", 3) == 0) {
    return static_cast<std::uint16_t>(signature[0] - 48);
  }
  if (std::memcmp(signature + 2, "CH", 2) == 0) {
    return static_cast<std::uint16_t>(10 * (signature[0] - 48) + (signature[1] - 48));
  }
  return std::nullopt;
}

// --- row conversion ------------------------------------------------------------

// The effect of each command letter A..Z; M, N, P, W and Y have none here.
// The letters whose parameter changes too, or whose effect the parameter
// picks, are the special cases of convertCommand.
constexpr std::array<EffectNumber, 26> effectByLetter = {
    EffectNumber::setSpeed,                   // A
    EffectNumber::jumpToOrder,                // B
    EffectNumber::patternBreak,               // C
    EffectNumber::volumeSlide,                // D
    EffectNumber::portamentoDown,             // E
    EffectNumber::portamentoUp,               // F
    EffectNumber::tonePortamento,             // G
    EffectNumber::vibrato,                    // H
    EffectNumber::tremor,                     // I
    EffectNumber::arpeggio,                   // J
    EffectNumber::vibratoVolumeSlide,         // K
    EffectNumber::tonePortamentoVolumeSlide,  // L
    EffectNumber::none,                       // M
    EffectNumber::none,                       // N
    EffectNumber::sampleOffset,               // O
    EffectNumber::none,                       // P
    EffectNumber::retriggerVolumeSlide,       // Q
    EffectNumber::tremolo,                    // R
    EffectNumber::none,                       // S: by the parameter's high nibble
    EffectNumber::setTempo,                   // T
    EffectNumber::fineVibrato,                // U
    EffectNumber::setGlobalVolume,            // V
    EffectNumber::none,                       // W
    EffectNumber::setPanning,                 // X
    EffectNumber::none,                       // Y
    EffectNumber::setPanning,                 // Z
};

// The S commands by the high nibble of their parameter.
constexpr std::array<EffectNumber, 16> effectBySCommand = {
    EffectNumber::sCommand0,
    EffectNumber::glissandoControl,
    EffectNumber::setFinetune,
    EffectNumber::vibratoWaveform,
    EffectNumber::tremoloWaveform,
    EffectNumber::none,
    EffectNumber::none,
    EffectNumber::none,
    EffectNumber::setPanning,
    EffectNumber::none,
    EffectNumber::none,
    EffectNumber::patternLoop,
    EffectNumber::noteCut,
    EffectNumber::noteDelay,
    EffectNumber::patternDelay,
    EffectNumber::sCommandF,
};

// S3M command letter (1 = A .. 26 = Z) to the internal effect, with the
// parameter adjusted; m is the channel's last non-zero parameter.
void convertCommand(RowCell& cell, std::uint8_t m) {
  const auto set = [&](EffectNumber effect) { cell.command = static_cast<std::uint8_t>(effect); };
  const std::uint8_t p = cell.parameter;
  const auto low = static_cast<std::uint8_t>(p & 0x0F);
  const int letter = cell.command + 1;  // 1 for A
  if (letter > 26) {                    // past Z: no effect, the parameter stays
    set(EffectNumber::none);
    return;
  }
  set(effectByLetter[static_cast<std::size_t>(letter - 1)]);
  switch (letter + '@') {
    case 'C':
      cell.parameter = static_cast<std::uint8_t>((p >> 4) * 10 + low);
      break;
    case 'D':
      if (m != 0xF0 && m != 0x0F && (m & 0x0F) == 0x0F) {
        set(EffectNumber::fineVolumeSlideUp);
        cell.parameter = static_cast<std::uint8_t>(p >> 4);
      } else if (m != 0xF0 && m != 0x0F && (m >> 4) == 0x0F) {
        set(EffectNumber::fineVolumeSlideDown);
        cell.parameter = low;
      } else if (low != 0) {
        cell.parameter = low;
      }
      break;
    case 'E':
    case 'F': {
      const bool up = letter + '@' == 'F';
      if (m > 0xEF) {
        set(up ? EffectNumber::finePortamentoUp : EffectNumber::finePortamentoDown);
        cell.parameter = low;
      } else if (m > 0xDF) {
        set(up ? EffectNumber::extraFinePortamentoUp : EffectNumber::extraFinePortamentoDown);
        cell.parameter = low;
      }
      break;
    }
    case 'H':
      if (low == 0) cell.parameter = 0;
      break;
    case 'S': {
      const std::uint8_t s = p != 0 ? p : m;
      const auto sLow = static_cast<std::uint8_t>(s & 0x0F);
      set(effectBySCommand[s >> 4]);
      cell.parameter = sLow;
      if (s >> 4 == 0x8) cell.parameter = static_cast<std::uint8_t>(sLow * 17);
      if (s >> 4 == 0xB) cell.parameter = static_cast<std::uint8_t>(sLow | 0x80);
      break;
    }
    case 'X': {
      const std::uint8_t x = p == 0xA4 ? 0x40 : p;
      if (x > 0x80) {
        set(EffectNumber::none);
        cell.parameter = 0;
      } else {
        cell.parameter = static_cast<std::uint8_t>((x * 510) >> 8);
      }
      break;
    }
    case 'Z':
      cell.parameter = static_cast<std::uint8_t>(p * 17);
      break;
    default:
      break;
  }
}

// Converts the row buffer and appends it to the pattern block as one
// PackedPattern row; false when it would not fit.
bool appendRow(BlockWriter& writer) {
  std::array<std::uint8_t, maxChannels * 6 + 1> row;
  std::size_t length = 0;
  for (std::size_t channel = 0; channel < maxChannels; ++channel) {
    RowCell& cell = rowBuffer[channel];
    if (cell.parameter != 0) effectMemory[channel] = cell.parameter;
    if (cell.command != noCommand) convertCommand(cell, effectMemory[channel]);

    std::uint8_t flags = 0;
    if (cell.note != noNote || cell.instrument != noInstrument) flags |= cellHasNote;
    if (cell.command != noCommand || cell.parameter != 0) flags |= cellHasCommand;
    if (cell.volume != noVolume) flags |= cellHasVolume;
    if (flags != 0) {
      row[length++] = static_cast<std::uint8_t>(flags | channel);
      if (flags & cellHasNote) {
        row[length++] = cell.note;
        row[length++] = cell.instrument;
      }
      if (flags & cellHasCommand) {
        row[length++] = static_cast<std::uint8_t>(cell.command |
                                                  (cell.parameter != 0 ? commandHasParameter : 0));
        if (cell.parameter != 0) row[length++] = cell.parameter;
      }
      if (flags & cellHasVolume) row[length++] = cell.volume;
      song.channelsUsed =
          std::max<std::uint16_t>(song.channelsUsed, static_cast<std::uint16_t>(channel + 1));
    }
    cell = emptyCell;
  }
  row[length++] = 0;
  if (!writer.fits(length)) return false;
  std::memcpy(linear(writer.writeAt), row.data(), length);
  writer.writeAt += static_cast<std::uint32_t>(length);
  song.patternBytes += static_cast<std::uint32_t>(length);
  return true;
}

// Parses one packed S3M pattern of `length` bytes into 64 rows. Only the
// pattern's own bytes are read: a pattern with fewer row ends gets empty rows
// for the rest, and an entry cut off by the end is dropped.
bool convertPattern(std::uint16_t length, BlockWriter& writer) {
  rowBuffer.fill(emptyCell);
  std::size_t at = 0;
  int rows = 0;
  bool ended = false;
  while (rows < rowsPerPattern) {
    if (ended || at >= length) {
      if (!appendRow(writer)) return false;
      ++rows;
      ended = true;
      continue;
    }
    const std::uint8_t what = patternScratch[at++];
    if (what == 0) {
      if (!appendRow(writer)) return false;
      ++rows;
      continue;
    }
    const std::size_t dataBytes = (what & entryNote ? 2u : 0u) + (what & entryVolume ? 1u : 0u) +
                                  (what & entryCommand ? 2u : 0u);
    if (at + dataBytes > length) {
      ended = true;
      continue;
    }
    const std::uint16_t n = song.channelMap[what & entryChannelMask];
    if (n == channelUnused || n >= song.headerChannels) {
      at += dataBytes;
      continue;
    }
    RowCell& cell = rowBuffer[n];
    if (what & entryNote) {
      cell.note = patternScratch[at++];
      const std::uint8_t instrument = patternScratch[at++];
      cell.instrument = instrument == 0 ? noInstrument : static_cast<std::uint8_t>(instrument - 1);
    }
    if (what & entryVolume) cell.volume = patternScratch[at++];
    if (what & entryCommand) {
      const std::uint8_t command = patternScratch[at++];
      cell.command = command == 0 ? 0x7F : static_cast<std::uint8_t>((command - 1) & 0x7F);
      cell.parameter = patternScratch[at++];
    }
  }
  return true;
}

// --- the S3M conversion ----------------------------------------------------------

// What the header says follows it.
struct S3mCounts {
  std::uint16_t orders, instruments, patterns;
  bool defaultPan;  // a pan table follows the pattern pointers
};

// The song's defaults, and what the 96-byte header gives: the counts, the
// volumes, speed and tempo, the channel map with its pans, the period limits.
std::uint8_t convertHeader(std::uint16_t handle, S3mCounts& counts) {
  song.restartPosition = 0;
  song.linearFrequency = 0;
  song.modeFlags = {0, 0};
  song.tempoMode = 1;
  song.cardBanks = {0, 0, 0, 0};
  song.instrumentBytes = 0;
  song.rowLimit.fill(rowsPerPattern - 1);
  // From what the probe read, so that a file too short for its header still
  // has its name.
  std::memcpy(song.name, probe.data(), songNameBytes);
  song.name[songNameBytes] = 0;

  std::array<std::uint8_t, headerBytes> header;
  if (!seekModule(handle, 0) || !readModule(handle, header.data(), headerBytes)) {
    return loadCorrupted;
  }
  const std::uint16_t ordNum = word(&header[headerOrderCountAt]);
  const std::uint16_t insNum = word(&header[headerInstrumentCountAt]);
  const std::uint16_t patNum = word(&header[headerPatternCountAt]);
  const std::uint16_t flags = word(&header[headerFlagsAt]);
  const std::uint16_t tracker = word(&header[headerTrackerAt]);
  song.headerOrderCount = ordNum;
  song.instrumentCount = insNum;
  song.headerPatternCount = patNum;
  song.initialGlobalVolume = header[headerGlobalVolumeAt];
  song.initialSpeed = header[headerSpeedAt];
  song.initialTempo = header[headerTempoAt] <= 32 ? 127 : header[headerTempoAt];
  song.stereo = (header[headerMasterVolumeAt] & masterVolumeStereo) ? 1 : 0;
  const bool defaultPan = header[headerDefaultPanAt] == defaultPanTable;

  std::uint16_t n = 0;
  for (std::size_t c = 0; c < maxChannels; ++c) {
    const std::uint8_t setting = header[headerChannelSettingsAt + c];
    song.channelMap[c] = channelUnused;
    if ((setting & channelOff) != 0) continue;
    song.channelMap[c] = n;
    song.initialPan[n] = !song.stereo ? panCentre : (setting & channelRight) ? panRight : panLeft;
    ++n;
  }
  song.headerChannels = n;

  const bool amiga = (flags & flagAmigaLimits) != 0;
  song.maxPeriod = amiga ? 3424 : 27392;
  song.minPeriod = amiga ? 453 : 4;
  song.fastVolumeSlides =
      ((flags & flagFastVolumeSlides) != 0 || tracker == trackerWithFastSlides) ? 1 : 0;

  counts = {ordNum, insNum, patNum, defaultPan};
  return loadOk;
}

// The tables after the header: the order list, the instruments' and
// patterns' pointers, and the channels' own pans.
std::uint8_t convertTables(std::uint16_t handle, const S3mCounts& counts) {
  const std::uint16_t ordNum = counts.orders;
  const std::uint16_t insNum = counts.instruments;
  const std::uint16_t patNum = counts.patterns;
  // The tables after the header must fit the probe buffer, and the counts the
  // song model: anything beyond is not a module this player can hold.
  const std::uint32_t tables =
      ordNum + 2u * insNum + 2u * patNum + (counts.defaultPan ? panTableBytes : 0u);
  if (insNum > maxInstruments || patNum > maxPatterns || tables > probeBytes) return loadCorrupted;
  if (!readModule(handle, probe.data(), static_cast<std::uint16_t>(tables))) return loadCorrupted;

  for (std::size_t i = 0; i < ordNum; ++i) {
    const std::uint8_t v = probe[i];
    if (v == orderEnd) break;
    if (v == orderMarker) continue;
    if (song.orderCount == song.orders.size()) break;
    song.orders[song.orderCount++] = v;
    song.patternsReferenced = std::max<std::uint16_t>(song.patternsReferenced, v + 1);
  }
  const std::uint8_t* pointers = probe.data() + ordNum;
  for (std::size_t i = 0; i < insNum; ++i) instrumentParapointers[i] = word(pointers + 2 * i);
  pointers += 2 * insNum;
  for (std::size_t i = 0; i < patNum; ++i) patternParapointers[i] = word(pointers + 2 * i);
  pointers += 2 * patNum;
  if (counts.defaultPan) {
    for (std::size_t c = 0; c < maxChannels; ++c) {
      const std::uint8_t b = pointers[c];
      if ((b & panExplicit) && song.channelMap[c] != channelUnused) {
        song.initialPan[song.channelMap[c]] = b;
      }
    }
  }
  return loadOk;
}

// Each instrument's header into an instrument record (and a sample record
// for a sampled one) in the instrument block.
std::uint8_t convertInstruments(std::uint16_t handle, std::uint16_t insNum) {
  std::uint16_t paragraphs = 0;
  if (!allocateLargestBlock(instrumentBlock, paragraphs)) return loadOutOfMemory;
  BlockWriter writer;
  writer.start(instrumentBlock, paragraphs);
  for (std::size_t i = 0; i < insNum; ++i) {
    std::array<std::uint8_t, instrumentHeaderBytes> source;
    if (!seekModule(handle, std::uint32_t{instrumentParapointers[i]} * 16) ||
        !readModule(handle, source.data(), instrumentHeaderBytes)) {
      return loadCorrupted;
    }
    const bool sampled = source[instrumentTypeAt] == sampleInstrument;
    sampleFileFlags[i] =
        sampled
            ? static_cast<std::uint8_t>(source[instrumentFlagsAt] & (sampleStereo | sample16Bit))
            : 0;
    const std::uint32_t bytes = sizeof(InstrumentRecord) + (sampled ? sizeof(SampleRecord) : 0);
    if (!writer.fits(bytes)) return loadOutOfMemory;

    std::uint8_t* at = linear(writer.writeAt);
    song.instruments[i] = at;
    InstrumentRecord record{};
    std::memcpy(record.name, &source[instrumentNameAt], sizeof record.name);
    record.sampleCount = sampled ? 1 : 0;
    storeRecord(at, record);
    if (sampled) {
      SampleRecord sample{};
      sample.cardAddress = std::uint32_t{word(&source[instrumentDataParagraphAt])} * 16;
      sample.end = word(&source[instrumentLoopEndAt]);
      sample.length = word(&source[instrumentLengthAt]);
      sample.loopStart = word(&source[instrumentLoopBeginAt]);
      sample.volume = source[instrumentVolumeAt];
      sample.c2Speed = word(&source[instrumentC2SpeedAt]);
      sample.periodScale = 34254848u / (sample.c2Speed != 0 ? sample.c2Speed : 1u);
      sample.loopMode = source[instrumentFlagsAt] & instrumentFlagLoop;
      sample.defaultPan = 128;
      storeRecord(at + sizeof(InstrumentRecord), sample);
    }
    song.instrumentBytes += bytes;
    writer.writeAt += bytes;
    if (writer.reachedLimit()) return loadOutOfMemory;
  }
  pc::dos().resize(instrumentBlock, paragraphsFor(song.instrumentBytes));
  return loadOk;
}

// Each pattern converted into the pattern block.
std::uint8_t convertPatterns(std::uint16_t handle, std::uint16_t patNum) {
  song.channelsUsed = 0;
  effectMemory.fill(0);
  std::uint16_t paragraphs = 0;
  if (!allocateLargestBlock(patternBlock, paragraphs)) return loadOutOfMemory;
  BlockWriter writer;
  writer.start(patternBlock, paragraphs);
  for (std::size_t p = 0; p < patNum; ++p) {
    std::uint8_t lengthBytes[2];
    if (!seekModule(handle, std::uint32_t{patternParapointers[p]} * 16) ||
        !readModule(handle, lengthBytes, 2)) {
      return loadCorrupted;
    }
    const std::uint16_t length = word(lengthBytes);
    if (length > maxPackedPatternBytes) continue;
    if (!readModule(handle, patternScratch.data(), length)) return loadCorrupted;
    song.patterns[p] = linear(writer.writeAt);
    if (writer.reachedLimit()) return loadOutOfMemory;
    if (!convertPattern(length, writer)) return loadOutOfMemory;
  }
  pc::dos().resize(patternBlock, paragraphsFor(song.patternBytes));
  return loadOk;
}

std::uint8_t convertS3m(std::uint16_t handle) {
  S3mCounts counts{};
  std::uint8_t result = convertHeader(handle, counts);
  if (result == loadOk) result = convertTables(handle, counts);
  if (result == loadOk) result = convertInstruments(handle, counts.instruments);
  if (result == loadOk) result = convertPatterns(handle, counts.patterns);
  if (result != loadOk) return result;

  gusInitialise();
  if (!noSamplesFlag && counts.instruments != 0) {
    result = uploadSamples(handle);
    if (result != loadOk) return result;
  }
  const auto position = pc::dos().seek(handle, 0, 1);
  moduleByteCount = position.value - startOffset;
  return loadOk;
}

std::uint8_t detectAndLoad(std::uint16_t handle) {
  std::uint16_t got = 0;
  if (!seekModule(handle, 0)) return loadCorrupted;
  const auto read = pc::dos().read(handle, probe.data(), probeBytes);
  if (read.ok()) got = read.value;

  // A MOD can only be recognised from a full probe. Shorter files go on to the other tests, which
  // check how many bytes were read, and a failed read leaves 0 and ends as unknown.
  if (got == probeBytes) {
    if (const auto channels = modChannels(&probe[modSignatureAt])) {
      song.headerChannels = *channels;
      song.formatKind = formatMod;
      return loadOk;
    }
  }
  if (got >= s3mSignatureAt + 4 && std::memcmp(&probe[s3mSignatureAt], "SCRM", 4) == 0) {
    song.formatKind = formatS3m;
    return convertS3m(handle);
  }
  if (got >= xmSignatureBytes &&
      std::memcmp(probe.data(), "Extended Module:", xmSignatureBytes) == 0) {
    song.formatKind = formatXm;
    return loadOk;
  }
  return loadUnknownFormat;
}

}  // namespace

// Both segments are zeroed without being freed, so blocks of an earlier module must have been
// released before the call.
void loadModuleFile(const char* fileName) {
  loadResult = loadOk;
  patternBlock = 0;
  instrumentBlock = 0;
  const auto opened = pc::dos().open(fileName, 0);
  if (!opened.ok()) {
    loadResult = loadFileNotFound;
    return;
  }
  // Cleared only once the file is open: a missing file leaves the previous song's data in place.
  song = SongHeader{};
  moduleByteCount = 0;
  const std::uint16_t handle = opened.value;
  loadResult = detectAndLoad(handle);
  if (loadResult != loadOk) {
    moduleByteCount = 0;
    if (loadResult == loadOutOfMemory || loadResult == loadUnknownFormat) releaseBlocks();
  }
  pc::dos().close(handle);
  // Loop ends are handled only where samples were wanted and the load succeeded, after the file is
  // closed.
  if (loadResult == loadOk && song.formatKind == formatS3m && !noSamplesFlag) fixLoopEnds();
}
