// Effect commands: the first-tick and effect-tick handler of every command
// code, and the commands of the volume column.
//
// Pitch commands add to periodDelta (updateChannel makes the card frequency),
// volume commands change volume and baseVolume, position commands prepare the
// next row tick. Commands marked "memory" replace a parameter of 0 by the
// channel's lastParameter and write it back, so their effect ticks use it too.
#pragma once

#include <array>
#include <cstdint>

#include "player/replay/replay_state.h"

using CommandHandler = void (*)(ChannelState& c, std::uint8_t parameter);

// Indexed by the command code 0..127; codes without a command do nothing.
extern const std::array<CommandHandler, 128> rowCommand;
extern const std::array<CommandHandler, 128> tickCommand;

// The volume a retrigger leaves: the high nibble of its parameter picks a
// step (-1 .. -16, 2/3, 1/2, +1 .. +16, 3/2, 2), kept within 0..64.
int retriggerVolume(int volume, std::uint8_t kind);

// The volume byte's commands (0x41..0xEF), by its high nibble; the low nibble
// is their parameter. They run before the cell's command.
enum class VolumeColumnCommand : std::uint8_t {
  slideDown = 0x5,
  slideUp = 0x6,
  fineSlideDown = 0x7,
  fineSlideUp = 0x8,
  vibratoSpeed = 0x9,
  vibratoDepth = 0xA,  // and the vibrato of the effect ticks
  setPanning = 0xB,
  panSlideLeft = 0xC,
  panSlideRight = 0xD,
  tonePortamento = 0xE,
};
constexpr std::uint8_t firstVolumeCommand = 0x41;
constexpr std::uint8_t lastVolumeCommand = 0xEF;

constexpr bool isVolumeCommand(std::uint8_t volumeColumn) {
  return volumeColumn >= firstVolumeCommand && volumeColumn <= lastVolumeCommand;
}
constexpr VolumeColumnCommand volumeCommandOf(std::uint8_t volumeColumn) {
  return static_cast<VolumeColumnCommand>(volumeColumn >> 4);
}

void volumeColumnRow(ChannelState& c);
void volumeColumnTick(ChannelState& c);

// Sine, ramp down, square, random: 256 signed entries each, -256..256.
extern const std::array<std::array<std::int16_t, 256>, 4> waveformTables;
// round(8363 * 2^((i - 128) / 1536)): 128 steps per semitone around 8363 Hz.
extern const std::array<std::uint16_t, 256> finetuneSpeedTable;
