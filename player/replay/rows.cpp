/*
 * Finds the next row of the song, unpacks it and turns it into note, volume and pitch changes on
 * the channels. On a row tick movePosition picks the order and row, readRow fills rowCells, and
 * channelRow applies one cell to one channel; an effect tick only advances commands already taken.
 * Both end in updateChannel, which works out the volume and frequency. The card is given a new
 * note later, through the restartRequest that startNote leaves behind.
 */
#include "player/replay/rows.h"

#include <algorithm>

#include "player/player_state.h"
#include "player/replay/effects.h"
#include "player/replay/replay_state.h"
#include "player/replay/voice_output.h"

namespace {

constexpr std::uint8_t code(EffectNumber e) {
  return static_cast<std::uint8_t>(e);
}
constexpr std::uint8_t maxVolume = 64;

// Steps over one packed cell whose flag byte has been read: note and instrument, command with an
// optional parameter, then volume. It must match the decoding in readRow byte for byte, or the
// walk loses its place in the pattern.
const std::uint8_t* skipCell(const std::uint8_t* at, std::uint8_t what) {
  if (what & cellHasNote) at += 2;
  if (what & cellHasCommand) {
    const std::uint8_t command = *at++;
    if (command & commandHasParameter) ++at;
  }
  if (what & cellHasVolume) ++at;
  return at;
}

// A zero flag byte ends a row, so an empty row is a single 0. The result points just past it, at
// the next row.
const std::uint8_t* skipRow(const std::uint8_t* at) {
  while (const std::uint8_t what = *at++) at = skipCell(at, what);
  return at;
}

// Volume, sample and loop of the channel go; the previous sound fades out at
// the next card update.
void silence(ChannelState& c) {
  c.volume = c.baseVolume = 0;
  c.startAddress = c.endAddress = c.loopStartAddress = 0;
  c.loopMode = 0;
  c.periodScale = unitPeriodScale;
}

// Steps 8 and 9 of a channel's row: a named instrument, or a note played with
// the current one, loads the sample's data (not yet the voice's).
void takeInstrument(ChannelState& c) {
  if (c.cellInstrument == noInstrument && c.newNote == 0) return;
  if (c.cellInstrument != noInstrument) {
    // Kept so that a number out of range can be undone below.
    c.previousInstrument = c.instrument;
    c.instrument = c.cellInstrument;
    // Naming an instrument lifts an earlier key-off, unless the same row cuts the note.
    if (c.cellNote != cutNote) c.keyOff = 0;
  }
  if (c.instrument >= song.instrumentCount) {
    c.instrument = c.previousInstrument;
    // A new note on such a row is still started by startNote, but from a base volume of 0.
    silence(c);
    return;
  }
  const std::uint8_t* bytes = songSampleRecord(c.instrument, c.sampleInInstrument);
  if (!bytes) {
    silence(c);
    return;
  }
  const auto sample = loadRecord<SampleRecord>(bytes);
  // Only a named instrument brings back the sample's volume; a note alone keeps the channel's base
  // volume.
  if (c.cellInstrument != noInstrument) {
    // A file may hold more than 64; the volume table ends there.
    c.volume = c.baseVolume = c.defaultVolume = std::min<std::uint16_t>(sample.volume, maxVolume);
  }
  // The voice gets absolute card addresses, whereas sampleEnd stays relative to the sample.
  c.startAddress = sample.cardAddress;
  c.endAddress = sample.cardAddress + sample.end;
  c.loopStartAddress = sample.cardAddress + sample.loopStart;
  c.sampleEnd = sample.end;
  c.periodScale = sample.periodScale;
  c.loopMode = sample.loopMode;
}

void startNote(ChannelState& c) {
  // Drops what tremolo, tremor or a cut did to the last note. takeInstrument must have run before,
  // as it sets the base volume and the period scale used below.
  c.volume = c.baseVolume;
  c.vibratoPosition = 0;
  c.tremoloPosition = 0;
  c.noteStarted = 1;
  c.levelTimer = 0;
  const NotePitch pitch = normalisedPitch(c.noteSemitone, c.noteOctave);
  c.pitchSemitone = pitch.semitone;
  c.pitchOctave = pitch.octave;
  c.period = periodOfNote(c.pitchSemitone, c.pitchOctave, c.periodScale);
  if (c.period < song.minPeriod) {
    c.period = song.minPeriod;
    // The limit changed the pitch, so the note fields are worked out again to agree with the
    // period.
    noteFromPeriod(c);
  } else if (c.period > song.maxPeriod) {
    c.period = song.maxPeriod;
    noteFromPeriod(c);
  }
  c.portaTarget = c.period;
  c.frequency = frequencyOfPeriod(c.period);
  // Only a request: rampDownPass fades the old sound, then cardUpdatePass moves and starts the
  // voice.
  c.restartRequest = restartVoice;
}

void channelRow(int n) {
  ChannelState& c = channelState[static_cast<std::size_t>(n)];
  c.tickStartVolume = c.volume;
  // While a pattern delay repeats the row, the cell is not taken again and the note does not
  // restart, but the volume-column command and the command below run anew.
  if (!replayState.patternDelayActive) {
    c.previousCommand = c.command;
    // Takes the previous row's parameter before it is overwritten, so this row's own parameter
    // enters the memory only on the next row.
    if (c.parameter != 0) c.lastParameter = c.parameter;
    const RowCell& cell = replayState.rowCells[static_cast<std::size_t>(n)];
    c.cellNote = cell.note;
    c.cellInstrument = cell.instrument;
    c.command = cell.command;
    c.parameter = cell.parameter;
    c.volumeColumn = cell.volume;

    c.vibratoWasActive = c.vibratoActive;
    c.vibratoActive = 0;
    c.arpeggioWasActive = c.arpeggioActive;
    c.arpeggioActive = 0;
    c.arpeggioStep = 0;
    c.newNote = 0;
    c.noteStarted = 0;
    if (c.command != code(EffectNumber::retriggerVolumeSlide)) c.retriggerCounter = 0;

    if (c.command == code(EffectNumber::vibrato) ||
        c.command == code(EffectNumber::vibratoVolumeSlide) ||
        c.command == code(EffectNumber::fineVibrato)) {
      c.vibratoActive = 1;
    } else if (volumeCommandOf(c.volumeColumn) == VolumeColumnCommand::vibratoDepth) {
      c.vibratoActive = 2;
    }
    c.portaActive = (c.command == code(EffectNumber::tonePortamento) ||
                     c.command == code(EffectNumber::tonePortamentoVolumeSlide) ||
                     volumeCommandOf(c.volumeColumn) == VolumeColumnCommand::tonePortamento)
                        ? 1
                        : 0;

    // With tone portamento the note is not started here, and with a note delay it is not even
    // taken. The instrument of the row is still handled by takeInstrument.
    if (c.portaActive != 1 && c.command != code(EffectNumber::noteDelay)) {
      if (c.cellNote < cutNote) {
        // A cell note of 0x49 is octave 4, semitone 9. The value 0xFF for no note fails both tests
        // and leaves the note as it was.
        c.noteOctave = static_cast<std::uint8_t>(c.cellNote >> 4);
        c.noteSemitone = static_cast<std::uint8_t>(c.cellNote & 15);
        c.newNote = 1;
      } else if (c.cellNote == cutNote) {
        c.keyOff = 1;
      }
    }

    takeInstrument(c);
    if (c.newNote == 1) startNote(c);
    // Follows takeInstrument and startNote, so a volume in the column wins over the sample's own
    // volume.
    if (c.volumeColumn <= maxVolume && c.command != code(EffectNumber::noteDelay)) {
      c.volume = c.baseVolume = c.volumeColumn;
    }
  }
  // Cleared before the commands, which put their pitch change here for updateChannel to apply.
  c.periodDelta = 0;
  if (isVolumeCommand(c.volumeColumn)) volumeColumnRow(c);
  rowCommand[c.command & 127](c, c.parameter);
  updateChannel(n);
  c.rowTick = 0;
}

// Steps 1 to 5 of a row tick: where the song goes on.
void movePosition() {
  ReplayState& r = replayState;
  r.tickCountdown = r.speed;
  // Between row ticks nextOrder is one past the order being played, so this gives the current
  // order unless a new pattern is entered below.
  r.orderIndex = static_cast<std::uint16_t>(r.nextOrder - 1);
  r.rowToRead = r.nextRow;

  bool enterPattern = false;
  bool decided = false;
  if (r.patternDelayActive) {
    // A count of 3 with delay row 10 gives row 10, row 10, then row 11. On the last of these the
    // delay is over, and the jump and pattern-end tests apply again.
    if (--r.patternDelayCount == 0) {
      r.patternDelayActive = 0;
      ++r.patternDelayRow;
    }
    r.rowToRead = r.patternDelayRow;
    decided = r.patternDelayActive != 0;
  } else if (r.globalLoopPending) {
    r.rowToRead = r.globalLoopRow;
    r.globalLoopPending = 0;
    // Skips the tests below, so a pending jump waits for a later row tick.
    decided = true;
  }

  if (!decided) {
    if (r.jumpPending) {
      r.jumpPending = 0;
      r.nextOrder = r.jumpTarget;
      enterPattern = true;
    } else if (r.nextRow > song.rowLimit[song.orders[static_cast<std::uint8_t>(r.nextOrder - 1)]]) {
      // With 10 orders, nextOrder 9 still plays the last one, and 10 goes to the restart position
      // and counts a loop. A jump does not pass here and is not counted.
      if (r.nextOrder + 1 > song.orderCount) {
        r.nextOrder = song.restartPosition;
        ++r.loopCount;
      }
      enterPattern = true;
    }
  }
  if (enterPattern) {
    // The break row serves one pattern entry only; without a break it is 0 and the pattern starts
    // at its top.
    r.patternStartRow = r.breakRow;
    r.breakRow = 0;
    r.orderIndex = r.nextOrder;
    // Restores the rule that nextOrder is one past orderIndex.
    ++r.nextOrder;
    r.rowToRead = r.patternStartRow;
  }

  if (r.breakInDelay > 0) --r.breakInDelay;
}

}  // namespace

void readRow() {
  ReplayState& r = replayState;
  const std::uint8_t* pattern = song.patterns[song.orders[static_cast<std::uint8_t>(r.orderIndex)]];
  r.nextRow = r.playedRow = r.rowToRead;

  const std::uint8_t* at = pattern;
  if (at) {
    // A row past the last of a 64-row pattern would walk past its data.
    const int skip = std::min<int>(r.rowToRead, rowsPerPattern - 1);
    for (int row = 0; row < skip; ++row) at = skipRow(at);
  }
  const int channels = processedChannels();
  // A packed row lists only the channels that have something, so the others must be emptied of the
  // last row's cells. A null pattern therefore plays as an empty row.
  std::fill_n(r.rowCells.begin(), channels, emptyCell);
  if (!at) return;
  while (const std::uint8_t what = *at++) {
    const int channel = what & cellChannelMask;
    if (channel >= channels) {
      // The bytes of a channel that is not processed must still be stepped over to reach the next
      // cell.
      at = skipCell(at, what);
      continue;
    }
    RowCell& cell = r.rowCells[static_cast<std::size_t>(channel)];
    if (what & cellHasNote) {
      cell.note = *at++;
      cell.instrument = *at++;
    }
    if (what & cellHasCommand) {
      const std::uint8_t command = *at++;
      cell.command = command & 127;
      if (command & commandHasParameter) cell.parameter = *at++;
    }
    if (what & cellHasVolume) cell.volume = *at++;
  }
}

void rowTick() {
  movePosition();
  readRow();
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) channelRow(n);
  // Raised after the channels, so nextRow still names the row just read when their commands begin.
  ++replayState.nextRow;
}

void effectTick() {
  const int channels = processedChannels();
  for (int n = 0; n < channels; ++n) {
    ChannelState& c = channelState[static_cast<std::size_t>(n)];
    ++c.rowTick;
    c.tickStartVolume = c.volume;
    // channelRow set the step to 0, so a new row's effect ticks run through 1, 2, 0.
    c.arpeggioStep = static_cast<std::uint8_t>((c.arpeggioStep + 1) % 3);
    c.periodDelta = 0;
    if (isVolumeCommand(c.volumeColumn)) volumeColumnTick(c);
    tickCommand[c.command & 127](c, c.parameter);
    updateChannel(n);
  }
}
