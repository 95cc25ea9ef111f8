// The score: a text a musician can read and edit. Its form is described at
// the top of assets/song/vorlek2.score; in short:
//
//   song "title" / speed N / tempo N / global N / master N
//   channel INDEX NAME pan=0..15
//   instrument NAME RECIPE key=value ...      (indented lines may add more)
//   phrase NAME INSTRUMENT [step=N] [vol=N] [accent=N] [note=NOTE] [gate=N]
//       tokens, one per step: .  -  x  X  =  c4  f#3:48  d4/H34  ~  [a b]  @instrument  |
//   section NAME at ORDER bars N
//       CHANNEL  item item ...                 (item: phrase, phrase*2, phrase[+5,v60,d12,@choir],
//       _)
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace songmaker {

class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct ChannelDef {
  int index = 0;
  std::string name;
  int pan = 8;
  int line = 0;
};

struct InstrumentDef {
  std::string name;
  std::string recipe;
  std::map<std::string, double> params;
  int line = 0;
};

// One event of a phrase, at a row counted from the phrase's start.
struct PhraseEvent {
  enum class Kind { none, note, cut };
  int row = 0;
  int span = 1;  // rows until the next token
  Kind kind = Kind::none;
  int pitch = 0;    // semitones from c0 (c4 = 48), for notes
  int volume = -1;  // -1 = the phrase's default for notes, none otherwise
  int command = 0;  // 1..26 = A..Z, 0 = none
  int info = 0;
  bool lasting = false;    // the effect repeats on every row of the span
  std::string instrument;  // for notes: the instrument sounding
  int line = 0;
};

struct Phrase {
  std::string name;
  std::string instrument;
  int step = 4;
  int volume = 64;
  int accent = 64;
  int note = 48;
  int gate = 0;  // when above 0, a note is cut this many rows after it starts
  int rows = 0;  // a multiple of 64
  std::vector<PhraseEvent> events;
  int line = 0;
};

struct SectionItem {
  std::string phrase;  // empty = a silent bar
  int transpose = 0;
  int volumePercent = 100;
  int delay = 0;           // rows; events pushed past the phrase's end are dropped
  std::string instrument;  // when set, every note of the phrase uses it
  int repeat = 1;
  int line = 0;
};

struct SectionLine {
  std::string channel;
  std::vector<SectionItem> items;
  int line = 0;
};

struct Section {
  std::string name;
  int at = 0;
  int bars = 0;
  int globalVolume = -1;  // set on the section's first row when 0..64
  std::vector<SectionLine> lines;
  int line = 0;
};

struct Score {
  std::string title;
  int speed = 6;
  int tempo = 125;
  int globalVolume = 64;
  int masterVolume = 48;
  std::vector<ChannelDef> channels;
  std::vector<InstrumentDef> instruments;
  std::vector<Phrase> phrases;
  std::vector<Section> sections;

  const Phrase* findPhrase(const std::string& name) const;
  const ChannelDef* findChannel(const std::string& name) const;
  int instrumentIndex(const std::string& name) const;  // -1 if none
};

// Parses a score text; throws ScoreError with the line of the first fault.
Score parseScore(const std::string& text);

// Semitones from c0 for a note name such as c4, f#3 or bb2; -1 if not a note.
int parseNote(const std::string& text);

}  // namespace songmaker
