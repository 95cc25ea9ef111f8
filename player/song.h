// The song in memory, as the loader leaves it and the replay reads it.
//
// The header and its tables are part of the player's state (player_state.h); the
// packed patterns and the instrument records live in two DOS memory blocks
// (the pointers below point into them); the sample data lives in card memory.
// Whatever the source format, notes, effects and pans are already in the
// internal codes below, so the replay never sees the file's own coding.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the song records are little-endian, as they were on the PC");

// Four counters, one per 256 KiB bank of card memory. A bank that has been
// passed holds 0x40000, the bank in use its fill, later banks 0; the next free
// card address is their sum.
using CardBanks = std::array<std::uint32_t, 4>;
constexpr std::uint32_t cardBankBytes = 0x40000;

// --- The header -------------------------------------------------------------

enum FormatKind : std::uint8_t { formatNone = 0, formatMod = 1, formatS3m = 2, formatXm = 3 };

// Pattern numbers 0..253 in play order; the S3M markers 254 and 255 never
// appear in it.
using OrderList = std::array<std::uint8_t, 256>;

constexpr int maxInstruments = 129;
constexpr int maxPatterns = 256;
constexpr int maxChannels = 32;
constexpr int rowsPerPattern = 64;

// InitialPan codes below 0x20; an explicit position p is 0x20 + p.
constexpr std::uint8_t panLeft = 0;
constexpr std::uint8_t panCentre = 1;
constexpr std::uint8_t panRight = 2;
constexpr std::uint8_t panExplicit = 0x20;
constexpr std::uint16_t channelUnused = 255;  // ChannelMap entry of a file channel not played

struct SongHeader {
  char name[29];            // 28 characters and a zero byte (also the empty string)
  std::uint8_t formatKind;  // FormatKind
  std::uint16_t instrumentCount;
  std::array<std::uint8_t*, maxInstruments> instruments;  // InstrumentRecord of each
  std::uint16_t headerOrderCount;
  std::uint16_t orderCount;
  OrderList orders;
  std::array<std::uint8_t, maxPatterns> rowLimit;  // PatternRowLimit: last row, 63 for S3M
  std::uint16_t headerPatternCount;
  std::uint16_t patternsReferenced;                 // highest pattern number in the orders plus 1
  std::array<std::uint8_t*, maxPatterns> patterns;  // PackedPattern of each; null when dropped
  std::uint32_t patternBytes;
  std::uint32_t instrumentBytes;
  CardBanks cardBanks;
  std::uint16_t channelsUsed;    // highest internal channel holding a cell, plus 1
  std::uint16_t headerChannels;  // channels the module header enables
  std::uint8_t linearFrequency;  // 0: the replay works with periods
  std::uint16_t restartPosition;
  std::uint8_t initialGlobalVolume;
  std::uint8_t initialSpeed;  // as in the file; the replay's start turns 0 into 6
  std::uint8_t initialTempo;  // 32 or less is stored as 127
  std::uint8_t stereo;
  std::uint8_t fastVolumeSlides;
  std::array<std::uint8_t, 2> modeFlags;  // 0 for every song this system loads
  std::uint8_t tempoMode;                 // 1: ticks per second are tempo * 2 / 5
  std::uint32_t maxPeriod;
  std::uint32_t minPeriod;
  std::array<std::uint8_t, maxChannels> initialPan;   // InitialPan, per internal channel
  std::array<std::uint16_t, maxChannels> channelMap;  // ChannelMap, per file channel
  std::uint8_t activeVoices;                          // set by the card initialisation
  std::uint32_t frequencyConstant;                    // set by the card initialisation
};

// --- PackedPattern ------------------------------------------------------------
// 64 rows back to back, no header, no length. A row is a series of cells in
// ascending channel order ended by a zero byte. A cell is a what byte
// (channel in bits 0-4) followed by: note and instrument (0x20), the command
// byte and, when its bit 7 is set, a parameter (0x40), the volume (0x80).
// A stored what byte always has one of bits 5-7 set.

constexpr std::uint8_t cellChannelMask = 0x1F;
constexpr std::uint8_t cellHasNote = 0x20;
constexpr std::uint8_t cellHasCommand = 0x40;
constexpr std::uint8_t cellHasVolume = 0x80;
constexpr std::uint8_t commandHasParameter = 0x80;  // a parameter of 0 is never stored
constexpr std::uint8_t cutNote = 254;
constexpr std::uint8_t noNote = 255;
constexpr std::uint8_t noInstrument = 255;
constexpr std::uint8_t noVolume = 255;
constexpr std::uint8_t noCommand = 0x7F;

// One cell of a row as it is read (the loader's row, the replay's row):
// note, instrument, command, parameter, volume.
struct RowCell {
  std::uint8_t note;
  std::uint8_t instrument;
  std::uint8_t command;
  std::uint8_t parameter;
  std::uint8_t volume;
};
constexpr RowCell emptyCell{noNote, noInstrument, noCommand, 0, noVolume};

// Effect codes of the packed patterns (S3M source command in the comment).
enum class EffectNumber : std::uint8_t {
  arpeggio = 0x00,                   // J
  portamentoUp = 0x01,               // F
  portamentoDown = 0x02,             // E
  tonePortamento = 0x03,             // G
  vibrato = 0x04,                    // H
  tonePortamentoVolumeSlide = 0x05,  // L
  vibratoVolumeSlide = 0x06,         // K
  tremolo = 0x07,                    // R
  setPanning = 0x08,                 // X, S8x, Z: 0..255
  sampleOffset = 0x09,               // O
  volumeSlide = 0x0A,                // D
  jumpToOrder = 0x0B,                // B
  patternBreak = 0x0D,               // C, parameter a plain row number
  setTempo = 0x0E,                   // T
  setSpeed = 0x0F,                   // A
  sCommand0 = 0x10,                  // S0x
  finePortamentoUp = 0x11,
  finePortamentoDown = 0x12,
  glissandoControl = 0x13,      // S1x
  vibratoWaveform = 0x14,       // S3x
  setFinetune = 0x15,           // S2x
  patternLoop = 0x16,           // SBx, parameter bit 7 set
  tremoloWaveform = 0x17,       // S4x
  retriggerVolumeSlide = 0x19,  // Q
  fineVolumeSlideUp = 0x1A,
  fineVolumeSlideDown = 0x1B,
  noteCut = 0x1C,       // SCx
  noteDelay = 0x1D,     // SDx
  patternDelay = 0x1E,  // SEx
  sCommandF = 0x1F,     // SFx
  tremor = 0x20,        // I
  extraFinePortamentoUp = 0x21,
  extraFinePortamentoDown = 0x22,
  setGlobalVolume = 0x23,  // V
  fineVibrato = 0x24,      // U
  none = 0x7F,
};

// --- InstrumentRecord and SampleRecord -----------------------------------------
// Byte-exact records in the instrument block, one after another without gaps;
// the pointer getters hand them out as they are. Read and write them with
// loadRecord and storeRecord (the block is plain bytes).

struct [[gnu::packed]] InstrumentRecord {
  char name[28];
  std::uint8_t nameEnd;      // 0
  std::uint8_t kind;         // 0; kind 1 would carry extendedInstrumentBytes more
  std::uint8_t sampleCount;  // 1 for an S3M sample instrument, else 0
};

struct [[gnu::packed]] SampleRecord {
  std::uint8_t reserved[22];  // zero
  std::uint8_t reserved22;    // not set
  std::uint32_t cardAddress;  // first byte in card memory; the file offset while loading
  std::uint32_t end;          // looped: min(length, loop end); else the length
  std::uint32_t length;
  std::uint32_t loopStart;
  std::uint8_t reserved39[4];  // not set
  std::uint8_t volume;
  std::uint16_t c2Speed;
  std::uint32_t periodScale;  // 34254848 / C2 speed (0 counts as 1); 4096 for 8363 Hz
  std::uint8_t loopMode;      // 0 none, 1 forward, 2 bidirectional
  std::uint8_t is16Bit;
  std::uint8_t silenced;      // 1: the replay plays it at volume 0
  std::uint8_t defaultPan;    // 128; applied only for kind-1 instruments
  std::uint8_t relativeNote;  // high nibble signed octaves, low nibble semitones
};

static_assert(sizeof(InstrumentRecord) == 31);
static_assert(sizeof(SampleRecord) == 55);
static_assert(offsetof(InstrumentRecord, kind) == 29);
static_assert(offsetof(SampleRecord, cardAddress) == 23);
static_assert(offsetof(SampleRecord, end) == 27);
static_assert(offsetof(SampleRecord, length) == 31);
static_assert(offsetof(SampleRecord, loopStart) == 35);
static_assert(offsetof(SampleRecord, volume) == 43);
static_assert(offsetof(SampleRecord, c2Speed) == 44);
static_assert(offsetof(SampleRecord, periodScale) == 46);
static_assert(offsetof(SampleRecord, loopMode) == 50);
static_assert(offsetof(SampleRecord, silenced) == 52);
static_assert(offsetof(SampleRecord, relativeNote) == 54);

constexpr std::size_t extendedInstrumentBytes = 136;

template <typename Record>
Record loadRecord(const std::uint8_t* bytes) {
  Record record;
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

template <typename Record>
void storeRecord(std::uint8_t* bytes, const Record& record) {
  std::memcpy(bytes, &record, sizeof record);
}

// The bytes of sample `sample` of an instrument record, or null when the
// instrument has no such sample.
inline std::uint8_t* sampleRecordBytes(std::uint8_t* instrument, std::uint16_t sample) {
  const auto header = loadRecord<InstrumentRecord>(instrument);
  if (sample >= header.sampleCount) return nullptr;
  std::size_t at = sizeof(InstrumentRecord);
  if (header.kind == 1) at += extendedInstrumentBytes;
  return instrument + at + std::size_t{sample} * sizeof(SampleRecord);
}
