// Every variable of the player, in one record: the card settings, the song's
// header and tables, the card layer's values, the state of a load and the
// working storage of the loader and the sample upload, and the replay's
// records with the copies its queries read. Program start gives each its
// start value: the card at 0x220 with the line input off, the pan commands and
// the speed-0 stop on, every channel audible, everything else zero.
//
// As with the show's state, each name below is the record's field of the
// same name, so the player's code uses them as the plain globals they are,
// the whole of it is reset at once (the tests, one player per process as on
// the PC), and a variable added here is never left out of a reset.
#pragma once

#include <array>
#include <cstdint>

#include "player/load_state.h"
#include "player/replay/replay_records.h"
#include "player/song.h"

// Set before loading, read by the loader and the replay.
struct CardSettings {
  std::uint16_t cardPort = 0x220;  // base port B
  std::uint16_t cardIrq;           // 0 = none: the replay runs on the PC timer
  std::uint16_t cardDma;           // 0 = none: samples go up by programmed I/O
  std::uint8_t lineInBit = 1;      // bit 0 of every mix control value (1 = line in off)
  std::uint8_t microphoneBit;      // bit 2 of every mix control value (4 = microphone on)
};

// The card layer's own values (card.h).
struct CardValues {
  // The mix control byte read when the replay starts, written back at its stop.
  std::uint8_t savedMixControl;
  // GF1 volume words for volume index 0..256, scaled by the amplification when
  // the replay starts; all zero before the first start.
  std::array<std::uint16_t, 257> volumeTable;
  // Set by every card initialisation: the next DMA upload warms the channel up.
  bool dmaWarmUpNeeded;
};

constexpr std::uint16_t probeBytes = 1084;              // what the format detection reads
constexpr std::uint16_t maxPackedPatternBytes = 12352;  // 64 rows of 32 full cells, and more
constexpr std::size_t pieceBytes = 0x4000;

// Working storage of the loader and the sample upload.
struct LoadBuffers {
  std::array<std::uint8_t, probeBytes> probe;
  std::array<RowCell, maxChannels> rowBuffer;          // the S3M row being converted
  std::array<std::uint8_t, maxChannels> effectMemory;  // each channel's last parameter
  std::array<std::uint8_t, maxPackedPatternBytes> patternScratch;
  std::array<std::uint16_t, maxInstruments> instrumentParapointers;
  std::array<std::uint16_t, maxPatterns> patternParapointers;
  // The sample data the card does not take byte for byte (16-bit points, a
  // stereo sample's right channel) passes through here on its way from the
  // file. An even size: a piece never splits a point.
  std::array<std::uint8_t, pieceBytes> pieceBuffer;
};

struct ReplayRecords {
  std::array<ChannelState, maxChannels> channelState;
  ReplayState replayState;
  std::array<PublishedChannel, maxChannels> publishedChannels;
  PublishedReplay publishedReplay;
};

struct PlayerState {
  CardSettings settings;
  SongHeader song;  // the one song
  CardValues card;
  LoadState load;
  LoadBuffers buffers;
  ReplayRecords replay;
};

inline constinit PlayerState playerState{};

// Program start, for everything at once.
inline void resetPlayerState() {
  playerState = PlayerState{};
}

inline constexpr std::uint16_t& cardPort = playerState.settings.cardPort;
inline constexpr std::uint16_t& cardIrq = playerState.settings.cardIrq;
inline constexpr std::uint16_t& cardDma = playerState.settings.cardDma;
inline constexpr std::uint8_t& lineInBit = playerState.settings.lineInBit;
inline constexpr std::uint8_t& microphoneBit = playerState.settings.microphoneBit;

inline constexpr SongHeader& song = playerState.song;

inline constexpr std::uint8_t& savedMixControl = playerState.card.savedMixControl;
inline constexpr auto& volumeTable = playerState.card.volumeTable;
inline constexpr bool& dmaWarmUpNeeded = playerState.card.dmaWarmUpNeeded;

inline constexpr std::uint16_t& loadResult = playerState.load.loadResult;
inline constexpr std::uint32_t& startOffset = playerState.load.startOffset;
inline constexpr std::uint8_t& uploadMode = playerState.load.uploadMode;
inline constexpr std::uint8_t& noSamplesFlag = playerState.load.noSamplesFlag;
inline constexpr std::uint32_t& moduleByteCount = playerState.load.moduleByteCount;
inline constexpr std::uint16_t& patternBlock = playerState.load.patternBlock;
inline constexpr std::uint16_t& instrumentBlock = playerState.load.instrumentBlock;
inline constexpr auto& sampleFileFlags = playerState.load.sampleFileFlags;

inline constexpr auto& probe = playerState.buffers.probe;
inline constexpr auto& rowBuffer = playerState.buffers.rowBuffer;
inline constexpr auto& effectMemory = playerState.buffers.effectMemory;
inline constexpr auto& patternScratch = playerState.buffers.patternScratch;
inline constexpr auto& instrumentParapointers = playerState.buffers.instrumentParapointers;
inline constexpr auto& patternParapointers = playerState.buffers.patternParapointers;
inline constexpr auto& pieceBuffer = playerState.buffers.pieceBuffer;

inline constexpr auto& channelState = playerState.replay.channelState;
inline constexpr ReplayState& replayState = playerState.replay.replayState;
inline constexpr auto& publishedChannels = playerState.replay.publishedChannels;
inline constexpr PublishedReplay& publishedReplay = playerState.replay.publishedReplay;

// The song's instrument i and its sample s, or null for numbers out of range.
inline std::uint8_t* songSampleRecord(std::uint16_t instrument, std::uint16_t sample) {
  if (instrument >= song.instrumentCount || !song.instruments[instrument]) return nullptr;
  return sampleRecordBytes(song.instruments[instrument], sample);
}
