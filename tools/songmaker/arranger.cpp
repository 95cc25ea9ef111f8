/*
 * Builds a playable song from a parsed score. The instruments are rendered first, because placing
 * a note needs the octave shift of the instrument that plays it. Each section then gets its own
 * SectionWriter, which stamps phrases into one pattern per bar, and the finished bars are appended
 * in score order. Equal bars are folded together only at the end, so a writer can fill its
 * patterns without touching a shared one.
 */
#include "tools/songmaker/arranger.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace songmaker {

namespace {

// The seed depends on the name alone: moving an instrument within the score leaves its noise
// unchanged, while renaming it gives other noise.
std::uint32_t seedOf(const std::string& name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// A volume above 0 is never scaled to silence: 1 at 25 percent rounds to 0 and is lifted to 1. The
// top is 64, so 48 at 150 percent gives 64 rather than 72.
int scaled(int volume, int percent) {
  if (volume <= 0) return 0;
  const long v = std::lround(volume * percent / 100.0);
  return static_cast<int>(std::clamp(v, 1L, 64L));
}

struct Placement {
  const Phrase* phrase;
  int firstOrder;  // order index within the section
  int transpose;
  int volumePercent;
  int delay;
  const std::string& instrument;  // overrides the phrase's when not empty
};

class SectionWriter {
 public:
  SectionWriter(const Score& score, const std::vector<Tuning>& tunings, int channels, int bars)
      : score_(score),
        tunings_(tunings),
        patterns_(static_cast<std::size_t>(bars), Pattern(channels)) {}

  void place(const Placement& placement, int channel) {
    const int end = placement.phrase->rows;
    for (const PhraseEvent& event : placement.phrase->events) {
      // A delayed event that falls past the phrase's end is dropped, not carried into the next
      // bar: with a delay of 3 in a 64-row phrase, row 62 becomes 65 and vanishes.
      const int row = event.row + placement.delay;
      if (row >= end) continue;
      Cell& first = cell(placement.firstOrder, row, channel);
      if (event.kind == PhraseEvent::Kind::note) {
        const int instrument = score_.instrumentIndex(
            placement.instrument.empty() ? event.instrument : placement.instrument);
        const int pitch = event.pitch + placement.transpose +
                          12 * tunings_[static_cast<std::size_t>(instrument)].octaveShift;
        if (pitch < 0 || pitch >= 8 * 12)
          throw ScoreError(event.line,
                           "note out of the tracker's octaves 0..7 (after "
                           "transposition and the instrument's octave shift)");
        // The octave goes in the high four bits and the semitone in the low four: pitch 50 is
        // octave 4, semitone 2, stored as 0x42.
        first.note = static_cast<std::uint8_t>((pitch / 12) << 4 | pitch % 12);
        first.instrument = static_cast<std::uint8_t>(instrument + 1);
        const int volume = event.volume >= 0 ? event.volume : placement.phrase->volume;
        first.volume = static_cast<std::uint8_t>(scaled(volume, placement.volumePercent));
      } else if (event.kind == PhraseEvent::Kind::cut) {
        first.note = noteCut;
        first.instrument = 0;
      }
      // Unlike a note, a cut or a bare volume event has no fallback to the phrase's volume;
      // without its own it leaves the cell's volume alone.
      if (event.kind != PhraseEvent::Kind::note && event.volume >= 0)
        first.volume = static_cast<std::uint8_t>(scaled(event.volume, placement.volumePercent));
      if (event.command == 0) continue;
      // A lasting command is repeated on each row of its span, clipped to the phrase: a span of 8
      // from row 60 of 64 fills 4 rows.
      const int rows = std::min(event.lasting ? event.span : 1, end - row);
      for (int r = 0; r < rows; ++r) {
        Cell& c = cell(placement.firstOrder, row + r, channel);
        c.command = static_cast<std::uint8_t>(event.command);
        c.info = static_cast<std::uint8_t>(event.info);
      }
    }
  }

  std::vector<Pattern>& patterns() { return patterns_; }

 private:
  Cell& cell(int firstOrder, int phraseRow, int channel) {
    // A phrase may run over several patterns: with 64 rows each, row 70 of a phrase placed at
    // order 2 lands in order 3, row 6.
    const int order = firstOrder + phraseRow / rowsPerPattern;
    return patterns_[static_cast<std::size_t>(order)].at(phraseRow % rowsPerPattern, channel);
  }

  const Score& score_;
  const std::vector<Tuning>& tunings_;
  std::vector<Pattern> patterns_;
};

// The section's global volume, as a command on its first row in the last
// channel whose command there is free.
void setGlobalVolume(Pattern& first, const Section& section) {
  for (int channel = first.channels() - 1; channel >= 0; --channel) {
    Cell& cell = first.at(0, channel);
    if (cell.command != 0) continue;
    cell.command = 'V' - 'A' + 1;
    cell.info = static_cast<std::uint8_t>(section.globalVolume);
    return;
  }
  throw ScoreError(section.line, "section " + section.name +
                                     ": no channel is free for the global volume on its first row");
}

}  // namespace

Song arrange(const Score& score, const std::vector<int>& solo) {
  Song song;
  song.name = score.title;
  song.speed = score.speed;
  song.tempo = score.tempo;
  song.globalVolume = score.globalVolume;
  song.masterVolume = score.masterVolume;
  for (const ChannelDef& channel : score.channels) song.pans.push_back(channel.pan);

  std::vector<Tuning> tunings;
  for (const InstrumentDef& def : score.instruments) {
    Params params(def.params);
    try {
      song.samples.push_back(makeInstrument(def.name, def.recipe, params, seedOf(def.name)));
    } catch (const std::runtime_error& error) {
      throw ScoreError(def.line, "instrument " + def.name + ": " + error.what());
    }
    // Must follow makeInstrument, since the reads made there are what mark a key as used.
    if (const auto unused = params.unused(); !unused.empty())
      throw ScoreError(def.line, "instrument " + def.name + ": recipe " + def.recipe +
                                     " has no parameter '" + unused.front() + "'");
    tunings.push_back(tuningOf(song.samples.back()));
  }

  std::vector<Pattern> orderPatterns;
  for (const Section& section : score.sections) {
    SectionWriter writer(score, tunings, song.channels(), section.bars);
    for (const SectionLine& line : section.lines) {
      const int channel = score.findChannel(line.channel)->index;
      if (!solo.empty() && std::find(solo.begin(), solo.end(), channel) == solo.end()) continue;
      int bar = 0;
      for (const SectionItem& item : line.items) {
        for (int k = 0; k < item.repeat; ++k) {
          // An empty phrase name is a rest of one bar per repeat.
          if (item.phrase.empty()) {
            ++bar;
            continue;
          }
          const Phrase* phrase = score.findPhrase(item.phrase);
          writer.place(
              {phrase, bar, item.transpose, item.volumePercent, item.delay, item.instrument},
              channel);
          bar += phrase->rows / rowsPerPattern;
        }
      }
    }
    // Runs after the section's lines so that it sees which first-row commands are taken. A
    // negative value means the section sets none.
    if (section.globalVolume >= 0) setGlobalVolume(writer.patterns().front(), section);
    for (Pattern& pattern : writer.patterns()) {
      orderPatterns.push_back(std::move(pattern));
      song.orderSections.push_back(section.name);
    }
  }

  for (const Pattern& pattern : orderPatterns) {
    const auto same = std::find(song.patterns.begin(), song.patterns.end(), pattern);
    // When no equal pattern exists, the search stops at the current size, which is the index the
    // push below gives the new pattern.
    song.orders.push_back(static_cast<int>(same - song.patterns.begin()));
    if (same == song.patterns.end()) song.patterns.push_back(pattern);
  }
  return song;
}

}  // namespace songmaker
