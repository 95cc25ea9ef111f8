/*
 * Drives the sound card through its ports: single register accesses at the bottom, then volume,
 * address and latch helpers, and on top card set-up and the start of a note. The card holds one
 * selected voice and one selected register, and the helpers act on whatever is selected. A caller
 * must therefore select the voice first and keep interrupt code from changing either selection
 * midway. Set-up must run before notes are played, since it computes the frequency constant they
 * divide by.
 */
#include "player/card.h"

#include <algorithm>

#include "platform/pc.h"
#include "player/player_state.h"

const std::array<std::uint32_t, 19> frequencyConstantTable = {
    332528, 355935, 379909, 403981, 427537, 451216, 474580, 498793, 521869, 547183,
    570604, 593705, 618756, 640372, 663553, 688475, 711870, 736910, 759819,
};

namespace {

// Entry 64 * s of the replay's period table: round(1712 * 2^(-s/12)).
constexpr std::array<std::uint32_t, 12> semitonePeriods = {1712, 1616, 1525, 1440, 1359, 1283,
                                                           1211, 1143, 1078, 1018, 961,  907};

std::uint16_t port(std::uint16_t offset) {
  return static_cast<std::uint16_t>(cardPort + offset);
}

}  // namespace

// Stops both the wave and the volume ramp; a ramp left running would go on changing the volume of
// a halted voice.
void gusStopSelectedVoice() {
  gusWrite8(gf1VoiceControl, voiceStop);
  gusWrite8(gf1VolumeControl, voiceStop);
}

// The table starts at 14 voices, so 14 or fewer give entry 0 (332528) and 32 or more give entry 18
// (759819).
std::uint32_t frequencyConstantFor(std::uint16_t voices) {
  const int index = std::clamp(static_cast<int>(voices), 14, 32) - 14;
  return frequencyConstantTable[static_cast<std::size_t>(index)];
}

// A base port outside the range means no card: writes are then dropped and reads give 0, so
// callers need no check of their own.
bool cardPresent() {
  return cardPort >= minCardPort && cardPort <= maxCardPort;
}

void gusOut8(std::uint16_t offset, std::uint8_t value) {
  if (cardPresent()) pc::outPort8(port(offset), value);
}

void gusOut16(std::uint16_t offset, std::uint16_t value) {
  if (cardPresent()) pc::outPort16(port(offset), value);
}

std::uint8_t gusIn8(std::uint16_t offset) {
  return cardPresent() ? pc::inPort8(port(offset)) : 0;
}

// Waits by the time port reads take and drops their values. Without a card no port is touched and
// the wait vanishes.
void gusDelay(int reads) {
  for (int i = 0; i < reads; ++i) gusIn8(mixControlPort);
}

void gusMixControl(std::uint8_t value) {
  gusOut8(mixControlPort, static_cast<std::uint8_t>(value | lineInBit | microphoneBit));
}

void gusSelectVoice(std::uint8_t voice) {
  gusOut8(voiceSelectPort, voice);
}

void gusWrite8(std::uint8_t reg, std::uint8_t value) {
  gusOut8(registerSelectPort, reg);
  gusOut8(dataHighPort, value);
}

void gusWrite16(std::uint8_t reg, std::uint16_t value) {
  gusOut8(registerSelectPort, reg);
  gusOut16(dataLowPort, value);
}

std::uint8_t gusRead8(std::uint8_t reg) {
  gusOut8(registerSelectPort, reg);
  return gusIn8(dataHighPort);
}

// The low half goes to the register after highRegister. A 16-bit sample's address is translated
// first, so callers pass plain byte addresses.
void gusSetLocation(std::uint8_t highRegister, std::uint32_t address, bool is16Bit) {
  if (is16Bit) address = translate16(address);
  gusWrite16(highRegister, locationHigh(address));
  gusWrite16(static_cast<std::uint8_t>(highRegister + 1), locationLow(address));
}

// The address is split at bit 16: 0x12345 sends 0x2345 and then 0x01. Both parts must be in place
// before the data port is used.
void gusPoke(std::uint32_t address, std::uint8_t value) {
  gusWrite16(gf1DramAddressLow, static_cast<std::uint16_t>(address));
  gusWrite8(gf1DramAddressHigh, static_cast<std::uint8_t>(address >> 16));
  gusOut8(dramPort, value);
}

std::uint8_t gusPeek(std::uint32_t address) {
  gusWrite16(gf1DramAddressLow, static_cast<std::uint16_t>(address));
  gusWrite8(gf1DramAddressHigh, static_cast<std::uint8_t>(address >> 16));
  return gusIn8(dramPort);
}

void gusSetVolume(std::uint16_t volume) {
  // A ramp still running would move the volume away from the value written next.
  gusWrite8(gf1VolumeControl, voiceStop);
  gusWrite16(gf1CurrentVolume, volume);
}

void gusRampVolume(std::uint16_t current, std::uint16_t target) {
  gusWrite8(gf1VolumeControl, voiceStop);
  // The ramp bounds go in as lower and upper whatever the direction, which only the control value
  // carries. They keep just the high byte, so 0x4E20 becomes 0x4E. Equal volumes count as a
  // downward ramp.
  gusWrite8(gf1RampStart, static_cast<std::uint8_t>(std::min(current, target) >> 8));
  gusWrite8(gf1RampEnd, static_cast<std::uint8_t>(std::max(current, target) >> 8));
  gusWrite8(gf1VolumeControl, target > current ? rampUp : rampDown);
}

void gusSetPan(std::uint8_t pan) {
  gusWrite8(gf1PanPosition, static_cast<std::uint8_t>(pan >> 4));
}

// The codes do not follow IRQ order: 3 gives 3 but 5 gives 2. An unlisted IRQ gives 0.
std::uint8_t irqLatchCode(std::uint16_t irq) {
  switch (irq) {
    case 2:
      return 1;
    case 3:
      return 3;
    case 5:
      return 2;
    case 7:
      return 4;
    case 11:
      return 5;
    case 12:
      return 6;
    case 15:
      return 7;
    default:
      return 0;
  }
}

std::uint8_t dmaLatchCode(std::uint16_t channel) {
  switch (channel) {
    case 1:
      return 1;
    case 3:
      return 2;
    case 5:
      return 3;
    case 6:
      return 4;
    case 7:
      return 5;
    default:
      return 0;
  }
}

void gusInitialise() {
  song.activeVoices = static_cast<std::uint8_t>(std::max<std::uint16_t>(song.channelsUsed, 14));
  song.frequencyConstant = frequencyConstantFor(song.channelsUsed);

  gusWrite8(gf1Reset, 0);
  gusDelay(60);
  gusWrite8(gf1Reset, 1);
  gusDelay(60);
  gusWrite8(gf1DmaControl, 0);
  gusWrite8(gf1TimerControl, 0);
  gusWrite8(gf1SamplingControl, 0);
  // The register takes the voice count less one: 14 voices give 13, written as 0xCD with the two
  // top bits set.
  gusWrite8(gf1ActiveVoices, static_cast<std::uint8_t>((song.activeVoices - 1) | 0xC0));

  // These reads are made for their side effect, clearing interrupts left pending; the values are
  // dropped.
  gusIn8(irqStatusPort);
  gusRead8(gf1DmaControl);
  gusRead8(gf1SamplingControl);
  gusRead8(gf1IrqSource);

  // All 32 voices are silenced, not just the active ones, so none keeps playing from before.
  for (int voice = 31; voice >= 0; --voice) {
    gusSelectVoice(static_cast<std::uint8_t>(voice));
    gusStopSelectedVoice();
  }

  // The latches: each B+0xB write must follow a mix control write directly.
  gusOut8(registerControlPort, 5);
  gusMixControl(3);
  gusOut8(irqDmaControlPort, 0);
  gusOut8(registerControlPort, 0);
  gusMixControl(3);
  gusOut8(irqDmaControlPort, dmaLatchCode(cardDma));
  // Bit 6 of the mix control value picks the latch that the next write reaches: clear above for
  // DMA, set here for IRQ.
  gusMixControl(0x43);
  gusOut8(irqDmaControlPort, irqLatchCode(cardIrq));
  gusSelectVoice(0);
  gusMixControl(9);
  gusSelectVoice(0);

  gusRead8(gf1DmaControl);
  gusRead8(gf1SamplingControl);
  gusRead8(gf1IrqSource);
  gusWrite8(gf1Reset, 7);

  for (int voice = 0; voice < song.activeVoices; ++voice) {
    gusSelectVoice(static_cast<std::uint8_t>(voice));
    gusWrite8(gf1RampRate, 0x1F);
    gusWrite16(gf1CurrentVolume, static_cast<std::uint16_t>(volumeTable[0] + 0x4E20));
  }
  dmaWarmUpNeeded = true;
}

void stopVoice(std::uint16_t voice) {
  pc::InterruptsMasked masked;
  gusSelectVoice(static_cast<std::uint8_t>(voice));
  gusStopSelectedVoice();
}

void playSample(std::uint16_t voice, std::uint16_t instrument, std::uint16_t sample,
                std::uint8_t note, std::uint8_t octave) {
  const std::uint8_t* bytes = songSampleRecord(instrument, sample);
  if (!bytes) return;
  const auto record = loadRecord<SampleRecord>(bytes);

  // relativeNote packs semitones in its low four bits and octaves in its high four. Note 9, octave
  // 4 and 0x15 give semitone 14, which becomes 2 in octave 5; the high bits then make it octave 6.
  // The 0xFF mask lets 0xF0 act as one octave down.
  unsigned semitone = (note + record.relativeNote) & 0xFu;
  unsigned octaveUsed = octave;
  if (semitone >= 12) {
    semitone -= 12;
    ++octaveUsed;
  }
  octaveUsed = std::min(((octaveUsed * 16 + record.relativeNote) & 0xFFu) >> 4, 9u);
  // A periodScale of 256 leaves the period unchanged. Semitone 2 in octave 6 gives 1525 >> 6 = 23,
  // and with 14 voices, if the song's limits allow 23, the frequency is 332528 / 23 = 14457. The
  // lower bound of 1 prevents a division by zero.
  std::uint32_t period = (record.periodScale * semitonePeriods[semitone]) >> 8;
  period = std::clamp(period >> octaveUsed, song.minPeriod, song.maxPeriod);
  const auto frequency = static_cast<std::uint16_t>(song.frequencyConstant / std::max(period, 1u));
  // A volume above 64 in the file would index past the table.
  const unsigned volume = std::min<unsigned>(record.volume, 64);
  const bool is16Bit = record.is16Bit != 0;

  // Masked from voice selection to start, so an interrupt handler cannot redirect these writes to
  // another voice. Interrupts are enabled on return, even if the caller had disabled them.
  pc::InterruptsMasked masked;
  gusSelectVoice(static_cast<std::uint8_t>(voice));
  gusWrite8(gf1VoiceControl, voiceStop);
  gusDelay(6);
  gusSetLocation(gf1CurrentHigh, record.cardAddress, is16Bit);
  gusDelay(6);
  // The end and loop start are offsets from the sample's place in card memory, added before any
  // 16-bit translation.
  gusSetLocation(gf1EndHigh, record.cardAddress + record.end, is16Bit);
  gusSetLocation(gf1StartHigh, record.cardAddress + record.loopStart, is16Bit);
  gusWrite8(gf1VoiceControl, voiceStop);
  gusWrite8(gf1VolumeControl, voiceStop);
  gusWrite16(gf1CurrentVolume, volumeTable[volume * 4]);
  gusWrite16(gf1FrequencyControl, frequency);
  // The start comes last, once addresses, volume and frequency are set; earlier, the voice would
  // sound with its previous settings.
  gusWrite8(gf1VoiceControl, voiceControlStart(record.loopMode, is16Bit));
  gusDelay(6);
}
