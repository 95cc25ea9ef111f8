/*
 * Carries out the pattern and volume-column commands of the replay. A command number picks one
 * handler for the first tick of a row and one for the effect ticks; the volume column goes through
 * two switches that use the same helpers. Row handlers settle parameters, targets and memory that
 * the tick handlers rely on, so they have to run first. Handlers change the channel's record or
 * the shared replayState and do not touch the card: pitch changes gather in periodDelta, while
 * baseVolume keeps the level that tremolo swings around.
 */
#include "player/replay/effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "player/player_state.h"
#include "player/replay/voice_output.h"

namespace {

constexpr std::uint8_t highNibble(std::uint8_t p) {
  return static_cast<std::uint8_t>(p >> 4);
}
constexpr std::uint8_t lowNibble(std::uint8_t p) {
  return static_cast<std::uint8_t>(p & 15);
}
constexpr std::uint8_t code(EffectNumber e) {
  return static_cast<std::uint8_t>(e);
}

constexpr int maxVolume = 64;
constexpr std::uint16_t lastRow = 63;

// Each table holds one cycle of 256 steps with values from -256 to 256: sine, falling ramp, square
// and random. The ramp starts at 256, crosses zero at step 128 and ends at -254.
std::array<std::array<std::int16_t, 256>, 4> makeWaveforms() {
  std::array<std::array<std::int16_t, 256>, 4> tables{};
  for (int i = 0; i < 256; ++i) {
    const auto at = static_cast<std::size_t>(i);
    tables[0][at] = static_cast<std::int16_t>(
        std::lround(256.0 * std::sin(2.0 * std::numbers::pi * i / 256.0)));
    tables[1][at] = static_cast<std::int16_t>(256 - 2 * i);
    tables[2][at] = static_cast<std::int16_t>(i < 128 ? 256 : -256);
  }
  // The random waveform: its first sixteen values as the player had them, the
  // rest from a fixed generator, so every run modulates alike.
  constexpr std::array<std::int16_t, 16> opening = {-256, -240, 184,  -153, -117, 87,  -93,  -174,
                                                    -66,  -39,  -215, -13,  -220, 174, -226, -106};
  std::copy(opening.begin(), opening.end(), tables[3].begin());
  std::uint32_t seed = 0x3F1A2B3C;
  for (std::size_t i = opening.size(); i < 256; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Nine bits of the seed give 0..511, shifted to -256..255.
    tables[3][i] = static_cast<std::int16_t>(static_cast<int>((seed >> 16) & 511) - 256);
  }
  return tables;
}

// 1536 steps make an octave, so 128 steps are one semitone. Entry 128 is the untuned 8363, and
// entry 0 lies a semitone below it, at 7894.
std::array<std::uint16_t, 256> makeFinetuneSpeeds() {
  std::array<std::uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(std::lround(8363.0 * std::exp2((i - 128) / 1536.0)));
  }
  return table;
}

// --- Pieces shared by several commands.

std::uint8_t remembered(ChannelState& c, std::uint8_t parameter) {
  // Zero means "as before". The recalled value also goes into c.parameter, and memoryRow calls
  // this function for that write alone.
  if (parameter == 0) {
    parameter = c.lastParameter;
    c.parameter = parameter;
  }
  return parameter;
}

// A non-zero low nibble wins: 0x23 lowers the volume by 3, 0x20 raises it by 2, and 0 changes
// nothing. The base volume follows, so a later tremolo swings around the new level.
void volumeSlide(ChannelState& c, std::uint8_t p) {
  const int y = lowNibble(p);
  const int x = highNibble(p);
  if (y != 0) {
    c.volume = static_cast<std::uint16_t>(std::max(c.volume - y, 0));
  } else {
    c.volume = static_cast<std::uint16_t>(std::min(c.volume + x, maxVolume));
  }
  c.baseVolume = c.volume;
}

void fineVolumeUp(ChannelState& c, std::uint8_t p) {
  c.volume = static_cast<std::uint16_t>(std::min(c.volume + p, maxVolume));
  c.baseVolume = c.volume;
}

void fineVolumeDown(ChannelState& c, std::uint8_t p) {
  c.volume = static_cast<std::uint16_t>(std::max(c.volume - p, 0));
  c.baseVolume = c.volume;
}

// Waveform numbers above 3 use the table of their low two bits.
std::int16_t waveformAt(std::uint8_t waveform, std::uint8_t position) {
  return waveformTables[waveform & 3][position];
}

void setVibrato(ChannelState& c, std::uint8_t p) {
  // Each nibble is taken only when it is not zero, so a row can change the depth and keep the
  // speed, or the reverse.
  if (lowNibble(p) != 0) c.vibratoDepth = lowNibble(p);
  if (highNibble(p) != 0) c.vibratoSpeed = static_cast<std::uint8_t>(highNibble(p) * 4);
}

// The position is a byte and wraps after 256 steps. At depth 15 the product peaks at 3840, which
// fits 16 bits; shift 5 turns it into 120 period units, and shift 7 into 30.
void vibratoStep(ChannelState& c, int shift) {
  c.vibratoPosition = static_cast<std::uint8_t>(c.vibratoPosition + c.vibratoSpeed);
  const auto product = static_cast<std::int16_t>(
      waveformAt(replayState.vibratoWaveform, c.vibratoPosition) * c.vibratoDepth);
  c.periodDelta += product >> shift;
}

void setPortaTarget(ChannelState& c) {
  // Values from 0xFD up hold no pitch, so the old target stays and the slide goes on toward it.
  // Otherwise the high nibble is the octave and the low one the semitone: 0x45 is semitone 5 of
  // octave 4.
  if (c.cellNote >= 0xFD) return;
  const NotePitch pitch = normalisedPitch(static_cast<std::uint8_t>(c.cellNote & 15),
                                          static_cast<std::uint8_t>(c.cellNote >> 4));
  c.portaTarget = periodOfNote(pitch.semitone, pitch.octave, c.periodScale);
}

void setPortaSpeed(ChannelState& c, std::uint8_t p) {
  // Zero keeps the speed. The factor 4 is the same scale as in the plain portamento ticks.
  if (p != 0) c.portaSpeed = static_cast<std::uint16_t>(p * 4);
}

// The step is capped at the distance left: from period 1000 to 1010 at speed 16 it adds 10, not
// 16. The 64-bit difference cannot overflow.
void moveTowardTarget(ChannelState& c) {
  if (c.period == c.portaTarget) return;
  const std::int64_t d = std::int64_t{c.portaTarget} - c.period;
  if (d > 0) {
    c.periodDelta += static_cast<std::int32_t>(std::min<std::int64_t>(d, c.portaSpeed));
  } else {
    c.periodDelta -= static_cast<std::int32_t>(std::min<std::int64_t>(-d, c.portaSpeed));
  }
}

void setPanning(ChannelState& c, std::uint8_t p) {
  if (replayState.panCommandsEnabled) c.pan = p;
}

// The note a step of the arpeggio plays: semitones past 11 carry into the
// octave; past octave 9 the note stays at semitone 11 of octave 9.
std::uint16_t arpeggioFrequency(const ChannelState& c, int semitonesUp) {
  int s = c.pitchSemitone + semitonesUp;
  int o = c.pitchOctave;
  // Semitone 9 raised by 7 gives 16, which becomes semitone 4 of the next octave.
  while (s >= 12) {
    s -= 12;
    ++o;
  }
  if (o > 9) {
    s = 11;
    o = 9;
  }
  return frequencyOfPeriod(
      periodOfNote(static_cast<std::uint8_t>(s), static_cast<std::int8_t>(o), c.periodScale));
}

// The counter runs on across ticks and is reset only when it reaches the low nibble: with 3, every
// third call restarts the voice. An interval of 0 restarts it on each call. The high nibble
// selects the volume change that goes with the restart.
void retriggerStep(ChannelState& c) {
  const std::uint8_t p = c.parameter != 0 ? c.parameter : c.lastParameter;
  const int interval = lowNibble(p);
  ++c.retriggerCounter;
  if (c.retriggerCounter < interval) return;
  c.retriggerCounter = 0;
  c.restartRequest = restartVoice;
  c.volume = static_cast<std::uint16_t>(retriggerVolume(c.volume, highNibble(p)));
}

// Alternates between the stored volume and silence. The length is compared after the volume is
// set, so a phase lasts at least one tick, even with a length of 0.
void tremorStep(ChannelState& c) {
  auto count = static_cast<std::uint8_t>(c.tremorCounter + 1);
  if (c.tremorOn) {
    c.volume = c.baseVolume = c.tremorVolume;
    if (count >= c.tremorOnTicks) {
      count = 0;
      c.tremorOn = 0;
    }
  } else {
    c.volume = c.baseVolume = 0;
    if (count >= c.tremorOffTicks) {
      count = 0;
      c.tremorOn = 1;
    }
  }
  c.tremorCounter = count;
}

// Repeats the note start on the tick the delay names, with a volume from the volume column if it
// holds one (0..64), else the instrument's default; with neither, the volume stays.
void delayedNoteStart(ChannelState& c, std::uint8_t p) {
  const int delay = p & 127;
  if (c.rowTick < delay || c.cellNote >= 0xFD) return;
  c.noteOctave = static_cast<std::uint8_t>(c.cellNote >> 4);
  c.noteSemitone = static_cast<std::uint8_t>(c.cellNote & 15);
  const NotePitch pitch = normalisedPitch(c.noteSemitone, c.noteOctave);
  c.pitchSemitone = pitch.semitone;
  c.pitchOctave = pitch.octave;
  // The note is taken out of the cell, so the later ticks of the row do not start it again.
  c.cellNote = noNote;
  if (c.volumeColumn <= maxVolume) {
    c.volume = c.baseVolume = c.volumeColumn;
  } else if (c.cellInstrument != noInstrument) {
    c.volume = c.baseVolume = c.defaultVolume;
  }
  // Step 128 is the middle of the cycle, where the sine and the ramp are zero.
  c.vibratoPosition = 128;
  c.tremoloPosition = 128;
  c.noteStarted = 1;
  c.levelTimer = 0;
  c.period = periodOfNote(c.pitchSemitone, c.pitchOctave, c.periodScale);
  c.frequency = frequencyOfPeriod(c.period);
  c.restartRequest = restartVoice;
}

// --- First-tick handlers.

void nothing(ChannelState&, std::uint8_t) {}

void arpeggioRow(ChannelState& c, std::uint8_t p) {
  c.arpeggioActive = 1;
  if (p == 0) return;
  // The order is the plain note, the low nibble, then the high nibble: 0x47 gives +0, +7 and +4
  // semitones.
  c.arpeggioFrequencies = {c.frequency, arpeggioFrequency(c, lowNibble(p)),
                           arpeggioFrequency(c, highNibble(p))};
}

void memoryRow(ChannelState& c, std::uint8_t p) {
  remembered(c, p);
}

void tonePortamentoRow(ChannelState& c, std::uint8_t p) {
  setPortaSpeed(c, p);
  setPortaTarget(c);
}

void vibratoRow(ChannelState& c, std::uint8_t p) {
  setVibrato(c, p);
}

// The parameter here belongs to the volume slide, so the portamento keeps the speed set by an
// earlier command.
void tonePortamentoSlideRow(ChannelState& c, std::uint8_t p) {
  remembered(c, p);
  setPortaTarget(c);
}

// Unlike vibrato, a non-zero parameter sets both values: 0x40 gives speed 16 and depth 0.
void tremoloRow(ChannelState& c, std::uint8_t p) {
  if (p == 0) return;
  c.tremoloSpeed = static_cast<std::uint8_t>(highNibble(p) * 4);
  c.tremoloDepth = lowNibble(p);
}

void setPanningRow(ChannelState& c, std::uint8_t p) {
  setPanning(c, p);
}

// Works only on a row that starts a note. The unit is 256, so 0x10 means 4096; an offset at or
// beyond the sample's end falls back to 0. The largest, 65280, still fits 16 bits.
void sampleOffsetRow(ChannelState& c, std::uint8_t p) {
  if (c.noteStarted != 1) return;
  p = remembered(c, p);
  std::uint32_t offset = std::uint32_t{p} * 256;
  if (offset >= c.sampleEnd) offset = 0;
  c.sampleOffset = static_cast<std::uint16_t>(offset);
}

// The parameter is settled here for the ticks; the slide itself runs on the first tick only for
// songs with fast volume slides.
void volumeSlideRow(ChannelState& c, std::uint8_t p) {
  p = remembered(c, p);
  if (song.fastVolumeSlides) volumeSlide(c, p);
}

// Only a jump to before nextOrder counts as a loop of the song. Clearing jumpPending drops a
// pattern break that was already waiting.
void jumpToOrderRow(ChannelState&, std::uint8_t p) {
  ReplayState& r = replayState;
  const std::uint16_t target = std::min<std::uint16_t>(p, song.orderCount);
  if (target < r.nextOrder) ++r.loopCount;
  r.nextRow = lastRow;
  r.nextOrder = target;
  r.jumpPending = 0;
}

void patternBreakRow(ChannelState&, std::uint8_t p) {
  ReplayState& r = replayState;
  r.jumpPending = 1;
  std::uint16_t n = static_cast<std::uint16_t>(r.nextOrder + 1);
  // With 10 orders, nextOrder 9 gives target 9, but nextOrder 10 gives 11, which wraps to target 0
  // and counts as a loop.
  if (n > song.orderCount) {
    n = 1;
    ++r.loopCount;
  }
  r.jumpTarget = static_cast<std::uint16_t>(n - 1);
  std::uint16_t row = p >= 64 ? lastRow : p;
  if (r.breakInDelay == 1) row = r.patternStartRow;
  r.breakRow = row;
  r.breakInDelay = 0;
}

void setTempoRow(ChannelState&, std::uint8_t p) {
  // Parameters up to 32 are ignored. The tick increment depends on both tempo and interrupt rate,
  // so it must be worked out anew with every tempo change.
  if (p <= 32) return;
  ReplayState& r = replayState;
  r.tempo = p;
  r.patternTempo = p;
  r.tickIncrement = tickIncrementFor(p, r.interruptRate);
}

void setSpeedRow(ChannelState&, std::uint8_t p) {
  ReplayState& r = replayState;
  if (p != 0) {
    // The countdown is set as well, so the new speed already governs the current row.
    r.speed = r.patternSpeed = r.tickCountdown = p;
  } else if (r.speedZeroStops == 1) {
    // Speed 0 acts only while speedZeroStops is 1; otherwise the command is ignored and the old
    // speed stays.
    r.loopCount = 255;
    r.speed = r.patternSpeed = r.tickCountdown = 0;
  }
}

void finePortamentoUpRow(ChannelState& c, std::uint8_t p) {
  // A smaller period is a higher pitch, hence the minus. Parameter 3 moves the period by 12 here
  // and by 3 in the extra fine command.
  c.periodDelta -= remembered(c, p) * 4;
}

void finePortamentoDownRow(ChannelState& c, std::uint8_t p) {
  c.periodDelta += remembered(c, p) * 4;
}

void glissandoRow(ChannelState& c, std::uint8_t p) {
  c.glissando = p;
}

// The waveform sits in replayState, so a change on one channel applies to all of them.
void vibratoWaveformRow(ChannelState&, std::uint8_t p) {
  replayState.vibratoWaveform = p;
}

void setFinetuneRow(ChannelState& c, std::uint8_t p) {
  int f = lowNibble(p);
  // The nibble is signed: 15 becomes -1 and reads entry 112. The range -8..7 maps to entries
  // 0..240. Only the scale changes here, not the period already playing.
  if (f >= 8) f -= 16;
  c.periodScale = periodScaleNumerator / finetuneSpeedTable[static_cast<std::size_t>(128 + 16 * f)];
}

// Parameter 0 marks the row to return to. Otherwise the first visit loads the counter and later
// visits count it down, looping until it reaches 0: with 2, the section plays three times in all.
// Mark and counter are shared by all channels.
void patternLoopRow(ChannelState&, std::uint8_t p) {
  ReplayState& r = replayState;
  const int n = p & 127;
  if (n == 0) {
    r.globalLoopRow = r.playedRow;
    return;
  }
  r.globalLoopPending = 0;
  if (r.globalLoopCounter != 0) {
    --r.globalLoopCounter;
    if (r.globalLoopCounter != 0) r.globalLoopPending = 1;
  } else {
    r.globalLoopCounter = static_cast<std::uint8_t>(n);
    r.globalLoopPending = 1;
  }
}

void tremoloWaveformRow(ChannelState&, std::uint8_t p) {
  replayState.tremoloWaveform = p;
}

void retriggerRow(ChannelState& c, std::uint8_t) {
  // The first tick counts toward the interval only when the previous command was also a retrigger,
  // which keeps the rhythm even across rows.
  if (c.previousCommand == code(EffectNumber::retriggerVolumeSlide)) retriggerStep(c);
  c.baseVolume = c.volume;
}

void fineVolumeUpRow(ChannelState& c, std::uint8_t p) {
  fineVolumeUp(c, remembered(c, p));
}

void fineVolumeDownRow(ChannelState& c, std::uint8_t p) {
  fineVolumeDown(c, remembered(c, p));
}

void noteDelayRow(ChannelState& c, std::uint8_t p) {
  if (p & 0x80) return;
  // Puts back the volume the tick began with, so that the delayed note's volume is not heard
  // before the note.
  c.volume = c.baseVolume = c.tickStartVolume;
}

void tremorRow(ChannelState& c, std::uint8_t p) {
  if (p != 0) {
    c.tremorOnTicks = highNibble(p);
    c.tremorOffTicks = lowNibble(p);
  }
  // A run of tremor rows keeps its phase. Taking the volume again on each row could store the 0 of
  // a silent phase and mute the channel for good.
  if (c.previousCommand != code(EffectNumber::tremor)) {
    c.tremorVolume = c.volume;
    c.tremorOn = 1;
    c.tremorCounter = 0;
  }
}

void extraFineUpRow(ChannelState& c, std::uint8_t p) {
  c.periodDelta -= remembered(c, p);
}

void extraFineDownRow(ChannelState& c, std::uint8_t p) {
  c.periodDelta += remembered(c, p);
}

void globalVolumeRow(ChannelState&, std::uint8_t p) {
  replayState.globalVolume = std::min<std::uint16_t>(p, maxVolume);
}

// --- Effect-tick handlers.

void portamentoUpTick(ChannelState& c, std::uint8_t p) {
  c.periodDelta -= p * 4;
}

void portamentoDownTick(ChannelState& c, std::uint8_t p) {
  c.periodDelta += p * 4;
}

void tonePortamentoTick(ChannelState& c, std::uint8_t) {
  moveTowardTarget(c);
}

void vibratoTick(ChannelState& c, std::uint8_t) {
  vibratoStep(c, 5);
}

void tonePortamentoSlideTick(ChannelState& c, std::uint8_t p) {
  volumeSlide(c, p);
  moveTowardTarget(c);
}

void vibratoSlideTick(ChannelState& c, std::uint8_t p) {
  volumeSlide(c, p);
  vibratoStep(c, 5);
}

// The swing is added to baseVolume, not to the current volume, so it does not pile up from tick to
// tick. At depth 15 it reaches 60 either way before the clamp.
void tremoloTick(ChannelState& c, std::uint8_t) {
  c.tremoloPosition = static_cast<std::uint8_t>(c.tremoloPosition + c.tremoloSpeed);
  const auto product = static_cast<std::int16_t>(
      waveformAt(replayState.tremoloWaveform, c.tremoloPosition) * c.tremoloDepth);
  c.volume = static_cast<std::uint16_t>(std::clamp(c.baseVolume + (product >> 6), 0, maxVolume));
}

void volumeSlideTick(ChannelState& c, std::uint8_t p) {
  volumeSlide(c, p);
}

void patternBreakTick(ChannelState&, std::uint8_t) {
  if (replayState.patternDelayActive) replayState.breakInDelay = 2;
}

void retriggerTick(ChannelState& c, std::uint8_t) {
  retriggerStep(c);
  c.baseVolume = c.volume;
}

void noteCutTick(ChannelState& c, std::uint8_t p) {
  // The test holds on every later tick too, and baseVolume is left alone.
  if (p != 0 && c.rowTick >= p) c.volume = 0;
}

void noteDelayTick(ChannelState& c, std::uint8_t p) {
  delayedNoteStart(c, p);
}

void patternDelayTick(ChannelState&, std::uint8_t p) {
  ReplayState& r = replayState;
  // The first delay met wins: once one is active, a delay on another channel, or the same one met
  // again, changes nothing.
  if (r.patternDelayActive != 0 || p == 0) return;
  r.patternDelayCount = static_cast<std::uint8_t>(p + 1);
  r.patternDelayActive = 1;
  r.patternDelayRow = r.playedRow;
}

void tremorTick(ChannelState& c, std::uint8_t) {
  tremorStep(c);
}

void fineVibratoTick(ChannelState& c, std::uint8_t) {
  vibratoStep(c, 7);
}

// One command with its handler for the first tick of a row and its handler for the effect ticks.
struct Entry {
  EffectNumber effect;
  CommandHandler row;
  CommandHandler tick;
};

// The order of entries does not matter, since handlers() files them by number, but of two entries
// for the same effect the later would win.
constexpr Entry commandTable[] = {
    {EffectNumber::arpeggio, arpeggioRow, nothing},
    {EffectNumber::portamentoUp, memoryRow, portamentoUpTick},
    {EffectNumber::portamentoDown, memoryRow, portamentoDownTick},
    {EffectNumber::tonePortamento, tonePortamentoRow, tonePortamentoTick},
    {EffectNumber::vibrato, vibratoRow, vibratoTick},
    {EffectNumber::tonePortamentoVolumeSlide, tonePortamentoSlideRow, tonePortamentoSlideTick},
    {EffectNumber::vibratoVolumeSlide, memoryRow, vibratoSlideTick},
    {EffectNumber::tremolo, tremoloRow, tremoloTick},
    {EffectNumber::setPanning, setPanningRow, nothing},
    {EffectNumber::sampleOffset, sampleOffsetRow, nothing},
    {EffectNumber::volumeSlide, volumeSlideRow, volumeSlideTick},
    {EffectNumber::jumpToOrder, jumpToOrderRow, nothing},
    {EffectNumber::patternBreak, patternBreakRow, patternBreakTick},
    {EffectNumber::setTempo, setTempoRow, nothing},
    {EffectNumber::setSpeed, setSpeedRow, nothing},
    {EffectNumber::finePortamentoUp, finePortamentoUpRow, nothing},
    {EffectNumber::finePortamentoDown, finePortamentoDownRow, nothing},
    {EffectNumber::glissandoControl, glissandoRow, nothing},
    {EffectNumber::vibratoWaveform, vibratoWaveformRow, nothing},
    {EffectNumber::setFinetune, setFinetuneRow, nothing},
    {EffectNumber::patternLoop, patternLoopRow, nothing},
    {EffectNumber::tremoloWaveform, tremoloWaveformRow, nothing},
    {EffectNumber::retriggerVolumeSlide, retriggerRow, retriggerTick},
    {EffectNumber::fineVolumeSlideUp, fineVolumeUpRow, nothing},
    {EffectNumber::fineVolumeSlideDown, fineVolumeDownRow, nothing},
    {EffectNumber::noteCut, nothing, noteCutTick},
    {EffectNumber::noteDelay, noteDelayRow, noteDelayTick},
    {EffectNumber::patternDelay, nothing, patternDelayTick},
    {EffectNumber::tremor, tremorRow, tremorTick},
    {EffectNumber::extraFinePortamentoUp, extraFineUpRow, nothing},
    {EffectNumber::extraFinePortamentoDown, extraFineDownRow, nothing},
    {EffectNumber::setGlobalVolume, globalVolumeRow, nothing},
    {EffectNumber::fineVibrato, vibratoRow, fineVibratoTick},
};

// Numbers without an entry get the empty handler, so a lookup below 128 always finds something to
// call.
constexpr std::array<CommandHandler, 128> handlers(bool row) {
  std::array<CommandHandler, 128> table{};
  table.fill(nothing);
  for (const Entry& e : commandTable) table[code(e.effect)] = row ? e.row : e.tick;
  return table;
}

}  // namespace

// Kinds 1 to 7 lower the volume and 9 to 15 raise it; 0 and 8 leave it as it is. Fractions are
// cut: 64 at two thirds gives 42. The clamp at the end keeps the result in 0..64.
int retriggerVolume(int volume, std::uint8_t kind) {
  int v = volume;
  switch (kind) {
    case 1:
      v -= 1;
      break;
    case 2:
      v -= 2;
      break;
    case 3:
      v -= 4;
      break;
    case 4:
      v -= 8;
      break;
    case 5:
      v -= 16;
      break;
    case 6:
      v = v * 2 / 3;
      break;
    case 7:
      v /= 2;
      break;
    case 9:
      v += 1;
      break;
    case 10:
      v += 2;
      break;
    case 11:
      v += 4;
      break;
    case 12:
      v += 8;
      break;
    case 13:
      v += 16;
      break;
    case 14:
      v = v * 3 / 2;
      break;
    case 15:
      v *= 2;
      break;
    default:
      break;
  }
  return std::clamp(v, 0, maxVolume);
}

// These two tables are filled at program start-up, so static initialisers in other files cannot
// count on them. The two handler tables are fixed at compile time.
const std::array<std::array<std::int16_t, 256>, 4> waveformTables = makeWaveforms();
const std::array<std::uint16_t, 256> finetuneSpeedTable = makeFinetuneSpeeds();
constinit const std::array<CommandHandler, 128> rowCommand = handlers(true);
constinit const std::array<CommandHandler, 128> tickCommand = handlers(false);

// Volume-column commands, by the high nibble h of the volume byte, with the
// low nibble l as their parameter. They never take the parameter memory: that
// belongs to the cell's command.
void volumeColumnRow(ChannelState& c) {
  const std::uint8_t l = lowNibble(c.volumeColumn);
  switch (volumeCommandOf(c.volumeColumn)) {
    case VolumeColumnCommand::slideDown:
      if (song.fastVolumeSlides) volumeSlide(c, l);
      break;
    case VolumeColumnCommand::slideUp:
      // Times 16 moves the value into the high nibble, which volumeSlide reads as upward.
      if (song.fastVolumeSlides) volumeSlide(c, static_cast<std::uint8_t>(l * 16));
      break;
    case VolumeColumnCommand::fineSlideDown:
      fineVolumeDown(c, l);
      break;
    case VolumeColumnCommand::fineSlideUp:
      fineVolumeUp(c, l);
      break;
    case VolumeColumnCommand::vibratoSpeed:
      setVibrato(c, static_cast<std::uint8_t>(l * 16));
      break;
    case VolumeColumnCommand::vibratoDepth:
      setVibrato(c, l);
      break;
    case VolumeColumnCommand::setPanning:
      // Times 17 spreads 0..15 evenly over 0..255: 15 gives 255.
      setPanning(c, static_cast<std::uint8_t>(l * 17));
      break;
    case VolumeColumnCommand::tonePortamento:
      setPortaSpeed(c, static_cast<std::uint8_t>(l * 16));
      setPortaTarget(c);
      break;
    default:
      break;
  }
}

// Only the depth command moves the vibrato on; the speed command just stores its value on the
// first tick. Pan slides, in turn, act here and not on the first tick.
void volumeColumnTick(ChannelState& c) {
  const std::uint8_t l = lowNibble(c.volumeColumn);
  switch (volumeCommandOf(c.volumeColumn)) {
    case VolumeColumnCommand::slideDown:
      volumeSlide(c, l);
      break;
    case VolumeColumnCommand::slideUp:
      volumeSlide(c, static_cast<std::uint8_t>(l * 16));
      break;
    case VolumeColumnCommand::vibratoDepth:
      vibratoStep(c, 5);
      break;
    case VolumeColumnCommand::panSlideLeft:
      if (replayState.panCommandsEnabled) c.pan = static_cast<std::uint8_t>(std::max(c.pan - l, 0));
      break;
    case VolumeColumnCommand::panSlideRight:
      if (replayState.panCommandsEnabled) {
        c.pan = static_cast<std::uint8_t>(std::min(c.pan + l, 255));
      }
      break;
    case VolumeColumnCommand::tonePortamento:
      moveTowardTarget(c);
      break;
    default:
      break;
  }
}
