// GusCard: the player's access layer to the GF1 synthesiser.
//
// Ports, relative to the base port B (cardPort):
//   B+0x0   Mix Control (write)      B+0x102 Voice Select
//   B+0x6   IRQ Status (read)        B+0x103 Register Select
//   B+0x8   Timer Control            B+0x104 Data Low (16-bit values, one word write)
//   B+0x9   Timer Data               B+0x105 Data High (8-bit values, and reads)
//   B+0xB   IRQ/DMA Control (latch)  B+0x107 DRAM I/O (one byte of card memory)
//   B+0xF   Register Control
// A base port outside 0x210..0x260 is no card: nothing here writes or reads a
// port then (reads answer 0), so a song still loads and the replay is silent.
//
// Voice registers act on the voice last written to Voice Select. The replay's
// interrupt uses the same select ports and does not restore them, so the
// main flow programs voices with interrupts masked (playSample, stopVoice).
#pragma once

#include <array>
#include <cstdint>

// Port offsets from the base port.
constexpr std::uint16_t mixControlPort = 0x000;
constexpr std::uint16_t irqStatusPort = 0x006;
constexpr std::uint16_t timerControlPort = 0x008;
constexpr std::uint16_t timerDataPort = 0x009;
constexpr std::uint16_t irqDmaControlPort = 0x00B;
constexpr std::uint16_t registerControlPort = 0x00F;
constexpr std::uint16_t voiceSelectPort = 0x102;
constexpr std::uint16_t registerSelectPort = 0x103;
constexpr std::uint16_t dataLowPort = 0x104;
constexpr std::uint16_t dataHighPort = 0x105;
constexpr std::uint16_t dramPort = 0x107;

// GF1 registers.
constexpr std::uint8_t gf1VoiceControl = 0x00;
constexpr std::uint8_t gf1FrequencyControl = 0x01;
constexpr std::uint8_t gf1StartHigh = 0x02;  // low word at 0x03
constexpr std::uint8_t gf1EndHigh = 0x04;    // low word at 0x05
constexpr std::uint8_t gf1RampRate = 0x06;
constexpr std::uint8_t gf1RampStart = 0x07;
constexpr std::uint8_t gf1RampEnd = 0x08;
constexpr std::uint8_t gf1CurrentVolume = 0x09;
constexpr std::uint8_t gf1CurrentHigh = 0x0A;  // low word at 0x0B
constexpr std::uint8_t gf1PanPosition = 0x0C;
constexpr std::uint8_t gf1VolumeControl = 0x0D;
constexpr std::uint8_t gf1ActiveVoices = 0x0E;
constexpr std::uint8_t gf1DmaControl = 0x41;
constexpr std::uint8_t gf1DmaStartAddress = 0x42;
constexpr std::uint8_t gf1DramAddressLow = 0x43;
constexpr std::uint8_t gf1DramAddressHigh = 0x44;
constexpr std::uint8_t gf1TimerControl = 0x45;
constexpr std::uint8_t gf1Timer1Count = 0x46;
constexpr std::uint8_t gf1SamplingControl = 0x49;
constexpr std::uint8_t gf1Reset = 0x4C;
constexpr std::uint8_t gf1IrqSource = 0x8F;

// DMA Control (0x41) bits.
constexpr std::uint8_t dmaControlEnable = 0x01;
constexpr std::uint8_t dmaControlWideChannel = 0x04;  // a 16-bit channel (4 to 7)
constexpr std::uint8_t dmaControlTcIrq = 0x20;        // the terminal-count interrupt
constexpr std::uint8_t dmaControlInvert = 0x80;       // bit 7 of each byte: unsigned to signed

constexpr std::uint8_t voiceStop = 3;    // Voice Control and Volume Control: stop
constexpr std::uint8_t rampUp = 0x00;    // Volume Control: run, increasing
constexpr std::uint8_t rampDown = 0x40;  // Volume Control: run, decreasing
constexpr std::uint16_t minCardPort = 0x210;
constexpr std::uint16_t maxCardPort = 0x260;

// Frequency Control = frequencyConstant / period; the constant depends on the
// voices the card mixes (its output rate). Index: voice count 14..32.
extern const std::array<std::uint32_t, 19> frequencyConstantTable;
std::uint32_t frequencyConstantFor(std::uint16_t voices);

bool cardPresent();

// Port access relative to the base port; nothing happens without a card.
void gusOut8(std::uint16_t offset, std::uint8_t value);
void gusOut16(std::uint16_t offset, std::uint16_t value);
std::uint8_t gusIn8(std::uint16_t offset);
// Reads of B+0 as a delay: six after stopping, positioning or starting a
// voice, sixty after each write to the Reset register.
void gusDelay(int reads);
// Mix Control := value with the line-in and microphone bits.
void gusMixControl(std::uint8_t value);

// Register access: Register Select, then Data High (8-bit) or one word to Data
// Low (16-bit). A word whose high byte is the value also serves the 8-bit
// ramp registers 0x07 and 0x08.
void gusSelectVoice(std::uint8_t voice);
// Stops the selected voice and its volume ramp.
void gusStopSelectedVoice();
void gusWrite8(std::uint8_t reg, std::uint8_t value);
void gusWrite16(std::uint8_t reg, std::uint16_t value);
std::uint8_t gusRead8(std::uint8_t reg);

// Location registers take High = (A >> 7) & 0x1FFF, Low = (A & 0x7F) << 9.
constexpr std::uint16_t locationHigh(std::uint32_t address) {
  return static_cast<std::uint16_t>((address >> 7) & 0x1FFF);
}
constexpr std::uint16_t locationLow(std::uint32_t address) {
  return static_cast<std::uint16_t>((address & 0x7F) << 9);
}
// 16-bit sample data is addressed in words within its 256 KiB bank.
constexpr std::uint32_t translate16(std::uint32_t address) {
  return (address & 0xC0000) | ((address & 0x3FFFF) >> 1);
}
// Writes a location pair: highRegister (0x02, 0x04 or 0x0A), then the low
// register after it. The address is translated first for 16-bit data.
void gusSetLocation(std::uint8_t highRegister, std::uint32_t address, bool is16Bit);

// Card memory by programmed I/O (24-bit address).
void gusPoke(std::uint32_t address, std::uint8_t value);
std::uint8_t gusPeek(std::uint32_t address);

// Voice operations on the selected voice.
void gusSetVolume(std::uint16_t volume);
// Ramps from the current volume to the target (both GF1 volume words).
void gusRampVolume(std::uint16_t current, std::uint16_t target);
void gusSetPan(std::uint8_t pan);  // pan 0..255
// Voice Control start value: bit 3 loop, bit 4 bidirectional, bit 2 16-bit.
constexpr std::uint8_t voiceControlStart(std::uint8_t loopMode, bool is16Bit) {
  std::uint8_t value = static_cast<std::uint8_t>(loopMode * 8);
  if (loopMode == 2) value = static_cast<std::uint8_t>(value + 8);
  if (is16Bit) value = static_cast<std::uint8_t>(value + 4);
  return value;
}

// Latch codes for B+0xB; values without a code give 0.
std::uint8_t irqLatchCode(std::uint16_t irq);
std::uint8_t dmaLatchCode(std::uint16_t channel);

// The card reset and voice set-up of loading: sets song.activeVoices and
// song.frequencyConstant from song.channelsUsed, resets the GF1, stops every
// voice, programs the latches and gives the active voices their ramp rate.
void gusInitialise();

// Stops voice v and its volume ramp, with interrupts masked (for a host
// program, beside playSample; the replay stops its own voices).
void stopVoice(std::uint16_t voice);
// Starts sample `sample` of instrument `instrument` on a voice at a note
// (0..11) and octave, outside the replay, with interrupts masked.
void playSample(std::uint16_t voice, std::uint16_t instrument, std::uint16_t sample,
                std::uint8_t note, std::uint8_t octave);
