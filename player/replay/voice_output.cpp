/*
 * Converts between notes, periods and frequencies, and brings the channels' state to the GF1
 * voices, voice n serving channel n. Each tick updateChannel settles pan, volume index and
 * frequency; of these it sends only the pan itself. rampDownPass then fades the voices about to be
 * moved, and cardUpdatePass sets positions, volumes and frequencies and starts new notes. The
 * passes must run in that order, because the last one clears the requests that the fade looks for.
 */
#include "player/replay/voice_output.h"

#include <algorithm>
#include <cmath>

#include "player/card.h"
#include "player/player_state.h"

namespace {

constexpr int periodsPerSemitone = 64;
constexpr int semitones = 12;
constexpr std::uint32_t reverseLookupTop = 1813;
constexpr std::int8_t topOctave = 9;
constexpr std::uint8_t lowestSemitone = 11;  // below the table's last boundary

// One octave in 768 steps, 64 to a semitone: entry 0 is 1712, entry 64 is 1616 and entry 768 is
// 856.
std::array<std::uint16_t, 769> makePeriodTable() {
  std::array<std::uint16_t, 769> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::uint16_t>(
        std::lround(1712.0 * std::exp2(-static_cast<double>(i) / 768.0)));
  }
  return table;
}

std::array<std::uint8_t, 1814> makePeriodNoteTable(const std::array<std::uint16_t, 769>& periods) {
  std::array<std::uint8_t, 1814> table{};
  for (std::size_t q = 0; q < table.size(); ++q) {
    std::uint8_t note = lowestSemitone;
    for (int s = 0; s < semitones - 1; ++s) {
      // Clearing the low two bits lets a period slightly under the exact value still count as that
      // note: semitone 2 has period 1525, and 1524 is accepted too. Values below the boundary of
      // semitone 10, which is 960, get 11.
      const unsigned boundary = periods[static_cast<std::size_t>(s * periodsPerSemitone)] & ~3u;
      if (q >= boundary) {
        note = static_cast<std::uint8_t>(s);
        break;
      }
    }
    table[q] = note;
  }
  return table;
}

// Entry i is the volume word whose amplitude on the GF1's curve
// (256 + mantissa) * 2^exponent is closest to 2^14 * (3i - 2): close to i/256
// of the top entry from index 16 up. Entries 0..3 stand apart from that line,
// louder than it for the quietest notes, and are taken as the player had them.
std::array<std::uint16_t, 257> makeBaseVolumeTable() {
  std::array<std::uint16_t, 257> table{};
  table[0] = 0x4000;
  table[1] = 0x7000;
  table[2] = 0x7FF0;
  table[3] = 0x8FF0;
  for (int i = 4; i <= 256; ++i) {
    const std::int64_t amplitude = (3 * std::int64_t{i} - 2) << 14;
    int exponent = 0;
    while ((amplitude >> (exponent + 1)) >= 256) ++exponent;
    const std::int64_t unit = std::int64_t{1} << exponent;
    std::int64_t mantissa = (amplitude + unit / 2) / unit - 256;
    // Rounding can reach 512 units, which is 256 units of the next exponent.
    if (mantissa > 255) {
      ++exponent;
      mantissa = 0;
    }
    table[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>((exponent << 12) | (mantissa << 4));
  }
  return table;
}

// The sample the channel's instrument plays, or null: no valid instrument, or
// an instrument without a sample.
const std::uint8_t* playedSample(const ChannelState& c) {
  return songSampleRecord(c.instrument, c.sampleInInstrument);
}

bool channelSilent(int n, const ChannelState& c) {
  // The mask is tested on every card update, as is the sample's own flag below, so a change to
  // either takes effect without a new note.
  if (((replayState.muteMask >> n) & 1u) == 0) return true;
  const std::uint8_t* sample = playedSample(c);
  return !sample || loadRecord<SampleRecord>(sample).silenced == 1;
}

std::uint8_t voiceControlFor(std::uint8_t loopMode) {
  return voiceControlStart(loopMode, false);
}

constexpr int voiceDelayReads = 6;

}  // namespace

const std::array<std::uint16_t, 769> periodTable = makePeriodTable();
// Built from periodTable, so it must stay below it: globals in one file are initialised in order.
const std::array<std::uint8_t, 1814> periodNoteTable = makePeriodNoteTable(periodTable);
const std::array<std::uint16_t, 257> baseVolumeTable = makeBaseVolumeTable();

std::uint32_t periodOfNote(std::uint8_t semitone, std::int8_t octave, std::uint32_t scale) {
  const std::uint32_t base =
      (scale * periodTable[static_cast<std::size_t>(semitone % semitones) * periodsPerSemitone]) >>
      8;
  // Each octave up halves the period; negative octaves, which the reverse lookup can give, double
  // it. Scale 4096, semitone 0, octave 1: 4096 * 1712 / 256 = 27392, halved to 13696.
  if (octave >= 0) return base >> std::min<int>(octave, 31);
  return base << std::min<int>(-octave, 31);
}

std::uint16_t frequencyOfPeriod(std::uint32_t period) {
  // The period has a floor of 1 to avoid division by zero. The quotient is cut to 16 bits.
  return static_cast<std::uint16_t>(song.frequencyConstant / std::max<std::uint32_t>(period, 1));
}

void noteFromPeriod(ChannelState& c) {
  // The inverse of periodOfNote: period 13696 at scale 4096 gives 438272, which eight halvings
  // bring to 1712, so semitone 0 and octave 9 - 8 = 1. The period must stay below 32768 for the
  // shift to fit in 32 bits.
  std::uint32_t q = (c.period << 17) / std::max<std::uint32_t>(c.periodScale, 1);
  int octave = topOctave;
  while (q > reverseLookupTop) {
    q >>= 1;
    --octave;
  }
  c.pitchSemitone = c.noteSemitone = periodNoteTable[q];
  c.pitchOctave = static_cast<std::int8_t>(octave);
  c.noteOctave = static_cast<std::uint8_t>(std::clamp(octave, 0, int{topOctave}));
}

NotePitch normalisedPitch(std::uint8_t semitone, std::uint8_t octave) {
  int s = semitone;
  int o = octave;
  // A semitone from a cell is a nibble, 0..15, so one subtraction is enough: semitone 13 of octave
  // 4 becomes 1 of octave 5.
  if (s >= semitones) {
    s -= semitones;
    ++o;
  }
  return {static_cast<std::uint8_t>(s), static_cast<std::int8_t>(std::clamp(o, 0, int{topOctave}))};
}

void updateChannel(int channel) {
  ChannelState& c = channelState[static_cast<std::size_t>(channel)];
  if (c.keyOff == 1) c.volume = c.baseVolume = 0;

  if (song.stereo) {
    const std::uint8_t previous = c.panSent;
    c.panSent = c.pan;
    if (c.panSent != previous) {
      gusSelectVoice(static_cast<std::uint8_t>(channel));
      gusSetPan(c.pan);
    }
  }

  // Keeps the index of the previous update as the starting point of the next volume ramp.
  c.sentVolumeIndex = c.volumeIndex;
  // With all three volumes at 64 this is 64 * 4 * 64 * 64 / 4096 = 256, the last entry of the
  // volume table.
  c.volumeIndex = static_cast<std::uint16_t>(
      (std::uint32_t{c.volume} * 4 * replayState.masterVolume * replayState.globalVolume) >> 12);

  if (c.vibratoActive == 0 && c.periodDelta == 0) return;
  // Signed 64-bit, so a large downward change goes below zero and is clamped instead of wrapping
  // round.
  const std::int64_t wanted = std::int64_t{c.period} + c.periodDelta;
  const auto p =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(wanted, song.minPeriod, song.maxPeriod));
  const std::uint16_t f = frequencyOfPeriod(p);
  if (c.vibratoActive != 0) {
    // Vibrato moves only the frequency sent to the card; period and note stay, so the pitch
    // returns when it ends.
    c.vibratoFrequency = f;
    return;
  }
  c.frequency = f;
  c.period = p;
  noteFromPeriod(c);
  // Glissando rounds only the sounding frequency to a semitone. The period keeps the exact place
  // of the slide, so small steps still add up.
  if (c.glissando != 0 && c.portaActive == 1) {
    c.frequency = frequencyOfPeriod(periodOfNote(c.pitchSemitone, c.pitchOctave, c.periodScale));
  }
}

void rampDownPass() {
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    // Only voices whose play position is about to change are faded, as a jump at full volume would
    // click.
    if (c.restartRequest < 1 && c.sampleOffset == 0) continue;
    gusSelectVoice(static_cast<std::uint8_t>(n));
    const std::uint16_t from = volumeTable[c.sentVolumeIndex];
    // The fade ends at entry 0, so cardUpdatePass ramps up from there. The zero start volume below
    // makes a note at an unchanged volume still count as a change and set the level.
    c.sentVolumeIndex = 0;
    c.tickStartVolume = 0;
    gusWrite8(gf1VolumeControl, voiceStop);
    // The GF1 wants the lower bound as the start even for a falling ramp; the direction is in the
    // control byte.
    gusWrite8(gf1RampStart, static_cast<std::uint8_t>(volumeTable[0] >> 8));
    gusWrite8(gf1RampEnd, static_cast<std::uint8_t>(from >> 8));
    gusWrite8(gf1VolumeControl, rampDown);
  }
}

void cardUpdatePass() {
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    gusSelectVoice(static_cast<std::uint8_t>(n));

    if (c.restartRequest >= 1) {
      // The voice is halted before its addresses change, and is started only in the second loop.
      gusWrite8(gf1VoiceControl, voiceStop);
      gusDelay(voiceDelayReads);
      gusSetLocation(gf1CurrentHigh, c.startAddress + c.sampleOffset, false);
      gusDelay(voiceDelayReads);
      gusSetLocation(gf1EndHigh, c.endAddress, false);
      gusSetLocation(gf1StartHigh, c.loopStartAddress, false);
      gusWrite8(gf1VoiceControl, voiceStop);
    } else if (c.sampleOffset != 0) {
      gusSetLocation(gf1CurrentHigh, c.startAddress + c.sampleOffset, false);
      gusDelay(voiceDelayReads);
    }

    // The level jumps to the volume when that changed in this tick; otherwise decayLevels lets it
    // fall.
    if (c.volume != c.tickStartVolume) c.level = static_cast<std::uint8_t>(c.volume);
    std::uint16_t t = c.volumeIndex;
    if (channelSilent(n, c)) {
      t = 0;
      c.level = 0;
    }

    const std::uint16_t to = volumeTable[t];
    const std::uint16_t from = volumeTable[c.sentVolumeIndex];
    // Ramp bounds hold only the high byte of a volume word, so two volumes that share it leave no
    // distance to ramp and the word is set directly.
    if ((from >> 8) == (to >> 8)) {
      gusSetVolume(to);
    } else {
      gusRampVolume(from, to);
    }

    std::uint16_t v = c.frequency;
    if (c.vibratoActive != 0) {
      v = c.vibratoFrequency;
    } else if (c.arpeggioActive == 1) {
      v = c.arpeggioFrequencies[c.arpeggioStep % 3];
    }
    // previousFrequency holds the plain frequency, not the one sent, so the two flags for effects
    // just ended are needed to bring the voice back to it.
    if (c.vibratoActive != 0 || c.arpeggioActive == 1 || c.vibratoWasActive != 0 ||
        c.arpeggioWasActive == 1 || c.frequency != c.previousFrequency) {
      gusWrite16(gf1FrequencyControl, v);
    }
    c.previousFrequency = c.frequency;
  }

  // Starting the voices in a loop of their own, after every channel is set up, keeps the notes of
  // a row close together.
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    if (c.restartRequest == restartVoice) {
      gusSelectVoice(static_cast<std::uint8_t>(n));
      gusWrite8(gf1VoiceControl, voiceControlFor(c.loopMode));
      gusDelay(voiceDelayReads);
    }
    // Requests and offsets last for one update; left standing, they would move the voice again on
    // the next tick.
    c.restartRequest = 0;
    c.sampleOffset = 0;
  }
}
