/*
 * Turns the score text into a Score in one pass, line by line. An unindented line is a directive,
 * which may open a block; the indented lines below it feed that block, until the next directive or
 * the end of the text closes it. Phrase bodies go through a PhraseBuilder, which turns tokens into
 * events by advancing a row counter. Names are looked up in the Score as built so far, so
 * instruments, phrases and channels must be defined above the lines that use them. The numbering
 * of the channels is checked last, when all are known. Bad input ends the parse with a ScoreError
 * carrying a line number.
 */
#include "tools/songmaker/score.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

namespace songmaker {

// The pointer leads into the phrases vector, so it holds only until that vector grows. Null means
// no such name.
const Phrase* Score::findPhrase(const std::string& name) const {
  for (const Phrase& p : phrases)
    if (p.name == name) return &p;
  return nullptr;
}

// As with findPhrase, the pointer is good only until another channel is added.
const ChannelDef* Score::findChannel(const std::string& name) const {
  for (const ChannelDef& c : channels)
    if (c.name == name) return &c;
  return nullptr;
}

// Gives a position rather than a pointer, so it stays valid as instruments are added; -1 means
// unknown.
int Score::instrumentIndex(const std::string& name) const {
  for (std::size_t i = 0; i < instruments.size(); ++i)
    if (instruments[i].name == name) return static_cast<int>(i);
  return -1;
}

// Returns octave * 12 plus the semitone above c, or -1 if the text is not a note. So c#4 is 4 * 12
// + 1 = 49 and bb4 is 48 + 11 - 1 = 58: a 'b' is a flat only as the middle of three characters. An
// accidental may cross the octave, as b#4 gives 60, the same as c5.
int parseNote(const std::string& text) {
  static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  if (text.size() < 2 || text.size() > 3) return -1;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (letter < 'a' || letter > 'g') return -1;
  int pitch = semitones[letter - 'a'];
  std::size_t at = 1;
  if (text.size() == 3) {
    if (text[1] == '#') {
      ++pitch;
    } else if (text[1] == 'b') {
      --pitch;
    } else {
      return -1;
    }
    at = 2;
  }
  if (!std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
  const int octave = text[at] - '0';
  const int result = octave * 12 + pitch;
  // Only cb0 gets below zero, and it is refused like any other text that is no note.
  return result < 0 ? -1 : result;
}

namespace {

// Both forms of the line are needed: words for directives and parameters, raw for the song title,
// whose inner spacing the split would lose, and for phrase text.
struct Line {
  int number;
  bool indented;
  std::vector<std::string> words;
  std::string raw;  // the text without its comment
};

// A '#' begins a comment at the start of a line or after a blank; elsewhere
// (c#4) it is a sharp.
std::string stripComment(const std::string& line) {
  // Inside quotes a '#' is ordinary text, so a title may contain one after a blank.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (!quoted && line[i] == '#' &&
        (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
      return line.substr(0, i);
  }
  return line;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// The whole text must be a number within low..high. For "12x" stoi reads two of three characters,
// and the mismatch is reported. A value too large for int makes stoi throw, and so gets the same
// "whole number" message.
int toInt(const std::string& text, int line, const std::string& what, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // A failed conversion sets used to 0, which would match the size of an empty text; hence the
  // separate test for empty.
  if (used != text.size() || text.empty())
    throw ScoreError(line, what + " must be a whole number, not '" + text + "'");
  if (value < low || value > high)
    throw ScoreError(line,
                     what + " must be within " + std::to_string(low) + ".." + std::to_string(high));
  return value;
}

// Same full-length test as toInt, but with no range, since the limits depend on the parameter.
double toNumber(const std::string& text, int line, const std::string& what) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty())
    throw ScoreError(line, what + " must be a number, not '" + text + "'");
  return value;
}

// Splits at the first '=', so the value may itself contain one. Both sides must be non-empty.
std::pair<std::string, std::string> keyValue(const std::string& word, int line) {
  const std::size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == word.size())
    throw ScoreError(line, "expected key=value, not '" + word + "'");
  return {word.substr(0, eq), word.substr(eq + 1)};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Effects that act over time (slides, vibrato, arpeggio, retrigger, tremolo):
// written again on every row the token lasts.
bool lastingEffect(int letter) {
  switch (letter) {
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case 'I':
    case 'J':
    case 'K':
    case 'L':
    case 'Q':
    case 'R':
    case 'U':
      return true;
    default:
      return false;
  }
}

// Fills one Phrase in place. It keeps references to the phrase and to the score that holds it, so
// no phrase may be added to the score while a builder is alive.
class PhraseBuilder {
 public:
  PhraseBuilder(Phrase& phrase, const Score& score) : phrase_(phrase), score_(score) {
    instrument_ = phrase.instrument;
  }

  // Brackets become tokens of their own even when written against a step, so "[c4 d4]" gives four
  // tokens. No token is ever empty, which parseItem relies on when it looks at the first
  // character. Row, instrument and last effect carry over from one line to the next.
  void addLine(const std::string& text, int line) {
    std::vector<std::string> tokens;
    for (const std::string& word : splitWords(text)) {
      std::string current;
      for (char c : word) {
        if (c == '[' || c == ']') {
          if (!current.empty()) tokens.push_back(current);
          current.clear();
          tokens.push_back(std::string(1, c));
        } else {
          current += c;
        }
      }
      if (!current.empty()) tokens.push_back(current);
    }
    std::size_t at = 0;
    while (at < tokens.size()) parseItem(tokens, at, phrase_.step, line, false);
  }

  // Must run once, after the last line of the phrase: only then is the length known that
  // addGateCuts compares against.
  void finish() {
    if (row_ == 0) throw ScoreError(phrase_.line, "phrase " + phrase_.name + " is empty");
    // Sections count a phrase in bars as rows / 64, which is exact only because of this test.
    if (row_ % rowsPerBar)
      throw ScoreError(phrase_.line, "phrase " + phrase_.name + " lasts " + std::to_string(row_) +
                                         " rows, not a whole number of 64-row bars");
    phrase_.rows = row_;
    if (phrase_.gate > 0) addGateCuts();
  }

 private:
  static constexpr int rowsPerBar = 64;

  // A gated note stops `gate` rows after it starts unless another note or
  // cut comes first.
  void addGateCuts() {
    // Cuts are gathered first and inserted afterwards, so that the insertions do not shift the
    // events still being walked.
    std::vector<PhraseEvent> cuts;
    auto& events = phrase_.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind != PhraseEvent::Kind::note) continue;
      // With gate 4, a note on row 8 is to stop on row 12. A note or cut on rows 9 to 12 makes
      // that needless; an event with only a volume or an effect does not.
      const int stop = events[i].row + phrase_.gate;
      bool stopped = false;
      for (std::size_t j = i + 1; j < events.size() && events[j].row <= stop; ++j)
        stopped |= events[j].kind != PhraseEvent::Kind::none;
      // A stop on or past the phrase's last row + 1 lies outside the phrase, so no cut is written
      // for it.
      if (stopped || stop >= row_) continue;
      PhraseEvent cut;
      cut.row = stop;
      cut.kind = PhraseEvent::Kind::cut;
      cut.line = events[i].line;
      cuts.push_back(cut);
    }
    for (const PhraseEvent& cut : cuts) {
      // Finds the first event on or after the cut's row, which keeps the list in row order; with
      // none, the cut goes at the end.
      const auto at = std::find_if(events.begin(), events.end(),
                                   [&](const PhraseEvent& e) { return e.row >= cut.row; });
      if (at != events.end() && at->row == cut.row) {
        at->kind = PhraseEvent::Kind::cut;  // an effect or volume there keeps its place
      } else {
        events.insert(at, cut);
      }
    }
  }

  // Consumes one item, leaving `at` just past it, and calls itself for the members of a group.
  // `span` is the number of rows a step lasts at this depth.
  void parseItem(const std::vector<std::string>& tokens, std::size_t& at, int span, int line,
                 bool grouped) {
    const std::string& token = tokens[at];
    // A matched ']' is stepped over by the group code below, so one met here has no partner.
    if (token == "]") throw ScoreError(line, "']' without '['");
    if (token == "|") {
      if (grouped) throw ScoreError(line, "a bar line inside a group");
      // The bar line takes no rows and is optional; it only checks the count. After 60 rows it is
      // an error, after 64 or 128 it passes.
      if (row_ % rowsPerBar)
        throw ScoreError(line, "bar line at row " + std::to_string(row_ % rowsPerBar) +
                                   " of a bar: the bar before it is not full");
      ++at;
      return;
    }
    if (token[0] == '@') {
      // The change takes no rows and holds for all later notes of the phrase, also after the group
      // it stands in.
      instrument_ = token.substr(1);
      if (score_.instrumentIndex(instrument_) < 0)
        throw ScoreError(line, "unknown instrument '" + instrument_ + "'");
      ++at;
      return;
    }
    if (token == "[") {
      // Looks ahead for the matching ']' and counts the direct members: a nested group counts as
      // one, an '@' change as none.
      std::size_t end = ++at;
      int depth = 0, count = 0;
      for (; end < tokens.size(); ++end) {
        if (tokens[end] == "[") {
          if (depth == 0) ++count;
          ++depth;
        } else if (tokens[end] == "]") {
          if (depth == 0) break;
          --depth;
        } else if (depth == 0 && tokens[end][0] != '@') {
          ++count;
        }
      }
      if (end == tokens.size()) throw ScoreError(line, "'[' without ']' on the same line");
      // In a step of 8 rows, "[c4 d4 [e4 f4] .]" has four members of 2 rows each, and the inner
      // notes get 1 row each. Three members would be refused, as would more members than rows, so
      // a span never falls to 0.
      if (count == 0 || span % count)
        throw ScoreError(line, "a group of " + std::to_string(count) + " in a step of " +
                                   std::to_string(span) + " rows does not divide evenly");
      while (at < end) parseItem(tokens, at, span / count, line, true);
      ++at;  // the ']'
      return;
    }
    addEvent(token, span, line);
    ++at;
  }

  // Reads a step of the form head:volume/effect, both suffixes optional, and moves on by `span`
  // rows whether or not an event results.
  void addEvent(const std::string& token, int span, int line) {
    PhraseEvent event;
    event.row = row_;
    event.span = span;
    event.line = line;
    std::string head = token, volume, effect;
    // The effect is split off first, then the volume: "c4:32/D04" gives effect D04, volume 32 and
    // head c4.
    if (const std::size_t slash = head.find('/'); slash != std::string::npos) {
      effect = head.substr(slash + 1);
      head = head.substr(0, slash);
    }
    if (const std::size_t colon = head.find(':'); colon != std::string::npos) {
      volume = head.substr(colon + 1);
      head = head.substr(0, colon);
    }
    if (head == "x" || head == "X") {
      event.kind = PhraseEvent::Kind::note;
      event.pitch = phrase_.note;
      // An explicit :volume is read further down and so overrides the accent.
      if (head == "X") event.volume = phrase_.accent;
    } else if (head == "=") {
      event.kind = PhraseEvent::Kind::cut;
    } else if (head == "~") {
      // '~' repeats the command and info of the remembered effect, so a slide can be held over
      // several steps without retyping it.
      if (!lastEffect_) throw ScoreError(line, "'~' with no lasting effect before it");
      event.command = lastEffect_->first;
      event.info = lastEffect_->second;
      event.lasting = true;
    } else if (head != "." && head != "-") {
      event.pitch = parseNote(head);
      if (event.pitch < 0) throw ScoreError(line, "'" + token + "' is not a step");
      event.kind = PhraseEvent::Kind::note;
    }
    if (!volume.empty()) event.volume = toInt(volume, line, "volume", 0, 64);
    if (!effect.empty()) {
      if (head == "~") throw ScoreError(line, "'~' continues an effect and takes no other");
      const int letter = std::toupper(static_cast<unsigned char>(effect[0]));
      // Anything but exactly three characters leaves both digits at -1 and is refused below.
      const int hi = effect.size() == 3 ? hexDigit(effect[1]) : -1;
      const int lo = effect.size() == 3 ? hexDigit(effect[2]) : -1;
      if (letter < 'A' || letter > 'Z' || hi < 0 || lo < 0)
        throw ScoreError(line, "effect '" + effect + "' is not a letter and two hex digits");
      // Commands count from A = 1. Q92 thus becomes command 17 with info 9 * 16 + 2 = 146.
      event.command = letter - 'A' + 1;
      event.info = hi * 16 + lo;
      event.lasting = lastingEffect(letter);
    }
    if (event.kind == PhraseEvent::Kind::note) event.instrument = instrument_;
    // Decides what a later '~' may continue. A lasting effect is remembered; a note, a cut or a
    // momentary effect without one forgets it. An empty step or a bare volume changes nothing, so
    // "c4/H42 . ~" still finds H42.
    if (event.command != 0 && event.lasting) {
      lastEffect_ = std::make_pair(event.command, event.info);
    } else if (event.kind != PhraseEvent::Kind::none || event.command != 0) {
      lastEffect_.reset();
    }
    // A negative volume means none was given. A step that says nothing leaves no event, only its
    // rows.
    if (event.kind != PhraseEvent::Kind::none || event.volume >= 0 || event.command != 0)
      phrase_.events.push_back(event);
    row_ += span;
  }

  Phrase& phrase_;
  const Score& score_;
  std::string instrument_;
  // The row where the next item starts, and at the end the length of the phrase.
  int row_ = 0;
  std::optional<std::pair<int, int>> lastEffect_;
};

// Reads PHRASE[modifiers]*COUNT, outermost part first. "lead[+12,v50]*2" gives repeat 2, transpose
// 12, volumePercent 50 and phrase lead. The item arrives as a single word, so it cannot contain
// blanks.
SectionItem parseSectionItem(const std::string& word, int line) {
  SectionItem item;
  item.line = line;
  std::string rest = word;
  if (const std::size_t star = rest.rfind('*'); star != std::string::npos) {
    item.repeat = toInt(rest.substr(star + 1), line, "repeat count", 1, 256);
    rest = rest.substr(0, star);
  }
  if (const std::size_t open = rest.find('['); open != std::string::npos) {
    if (rest.back() != ']') throw ScoreError(line, "'" + word + "': modifiers end with ']'");
    // The 2 taken off are the brackets: for "a[+5]", of size 5 with the bracket at 1, two
    // characters remain, "+5".
    std::string mods = rest.substr(open + 1, rest.size() - open - 2);
    rest = rest.substr(0, open);
    std::istringstream in(mods);
    std::string mod;
    while (std::getline(in, mod, ',')) {
      if (mod.empty()) throw ScoreError(line, "'" + word + "': empty modifier");
      if (mod[0] == '+' || mod[0] == '-') {
        // A plus is dropped, while a minus stays for toInt to read as the sign.
        item.transpose = toInt(mod[0] == '+' ? mod.substr(1) : mod, line, "transposition", -48, 48);
      } else if (mod[0] == 'v') {
        item.volumePercent = toInt(mod.substr(1), line, "volume percent", 0, 400);
      } else if (mod[0] == 'd') {
        item.delay = toInt(mod.substr(1), line, "delay", 0, 63);
      } else if (mod[0] == '@') {
        item.instrument = mod.substr(1);
      } else {
        throw ScoreError(line, "'" + mod + "' is not a modifier (+N, -N, vN, dN, @NAME)");
      }
    }
  }
  if (rest.empty()) throw ScoreError(line, "'" + word + "' names no phrase");
  // "_" is a rest: the phrase name stays empty, and addSectionLine counts it as one bar per
  // repeat.
  if (rest != "_") item.phrase = rest;
  return item;
}

class Parser {
 public:
  Score run(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      const std::string body = stripComment(raw);
      std::vector<std::string> words = splitWords(body);
      // Blank and comment lines are skipped before the block logic, so they may stand inside a
      // block without closing it. The test also ensures that body[0] exists.
      if (words.empty()) continue;
      const bool indented = std::isspace(static_cast<unsigned char>(body[0]));
      handle(Line{number, indented, std::move(words), body});
    }
    // No directive follows the last block, so it is closed here; otherwise a phrase at the end of
    // the text would never be finished.
    closeBlock();
    validate();
    // The score is moved out, so a Parser serves for one run only.
    return std::move(score_);
  }

 private:
  enum class Block { none, instrument, phrase, section };

  void handle(const Line& line) {
    if (line.indented) {
      switch (block_) {
        case Block::none:
          throw ScoreError(line.number, "indented line outside an instrument, phrase or section");
        case Block::instrument:
          for (const std::string& word : line.words) addParam(word, line.number);
          return;
        case Block::phrase:
          phrase_->addLine(line.raw, line.number);
          return;
        case Block::section:
          addSectionLine(line);
          return;
      }
    }
    // Must come before any directive is handled: an open builder refers to the last phrase in the
    // vector, and adding another could move it.
    closeBlock();
    const std::string& head = line.words[0];
    // `count` includes the directive itself, so need(3) asks for two arguments.
    const auto need = [&](std::size_t count) {
      if (line.words.size() < count)
        throw ScoreError(line.number,
                         "'" + head + "' needs " + std::to_string(count - 1) + " argument(s)");
    };
    if (head == "song") {
      // Taken from the raw line, between its first and last quote, so the title keeps its blanks.
      // With a single quote both searches find the same place.
      const std::size_t open = line.raw.find('"'), close = line.raw.rfind('"');
      if (open == std::string::npos || close == open)
        throw ScoreError(line.number, "song needs a quoted title");
      score_.title = line.raw.substr(open + 1, close - open - 1);
      // The S3M title field has 28 bytes, one of them for the closing zero.
      if (score_.title.size() > 27)
        throw ScoreError(line.number, "the title has 27 characters at most");
    } else if (head == "speed") {
      need(2);
      score_.speed = toInt(line.words[1], line.number, "speed", 1, 31);
    } else if (head == "tempo") {
      need(2);
      score_.tempo = toInt(line.words[1], line.number, "tempo", 33, 255);
    } else if (head == "global") {
      need(2);
      score_.globalVolume = toInt(line.words[1], line.number, "global volume", 0, 64);
    } else if (head == "master") {
      need(2);
      score_.masterVolume = toInt(line.words[1], line.number, "master volume", 16, 127);
    } else if (head == "channel") {
      need(3);
      ChannelDef channel;
      // Channels may be listed in any order; gaps and repeated numbers are found in validate().
      channel.index = toInt(line.words[1], line.number, "channel index", 0, 15);
      channel.name = line.words[2];
      channel.line = line.number;
      for (std::size_t i = 3; i < line.words.size(); ++i) {
        const auto [key, value] = keyValue(line.words[i], line.number);
        if (key != "pan") throw ScoreError(line.number, "a channel takes only pan=");
        channel.pan = toInt(value, line.number, "pan", 0, 15);
      }
      if (score_.findChannel(channel.name))
        throw ScoreError(line.number, "channel " + channel.name + " named twice");
      score_.channels.push_back(channel);
    } else if (head == "instrument") {
      need(3);
      if (score_.instrumentIndex(line.words[1]) >= 0)
        throw ScoreError(line.number, "instrument " + line.words[1] + " defined twice");
      score_.instruments.push_back({line.words[1], line.words[2], {}, line.number});
      block_ = Block::instrument;
      // Parameters may start on the directive's own line and go on in the indented lines below.
      for (std::size_t i = 3; i < line.words.size(); ++i) addParam(line.words[i], line.number);
    } else if (head == "phrase") {
      need(3);
      if (score_.findPhrase(line.words[1]))
        throw ScoreError(line.number, "phrase " + line.words[1] + " defined twice");
      Phrase phrase;
      phrase.name = line.words[1];
      phrase.instrument = line.words[2];
      phrase.line = line.number;
      const int instrument = score_.instrumentIndex(phrase.instrument);
      if (instrument < 0)
        throw ScoreError(line.number, "unknown instrument '" + phrase.instrument + "'");
      const auto& params = score_.instruments[static_cast<std::size_t>(instrument)].params;
      // The instrument's vol is the phrase's default volume. It is set before the phrase's own
      // options are read, so a vol= there wins.
      if (const auto vol = params.find("vol"); vol != params.end())
        phrase.volume = static_cast<int>(vol->second);
      for (std::size_t i = 3; i < line.words.size(); ++i) {
        const auto [key, value] = keyValue(line.words[i], line.number);
        if (key == "step") {
          phrase.step = toInt(value, line.number, "step", 1, 64);
        } else if (key == "vol") {
          phrase.volume = toInt(value, line.number, "vol", 0, 64);
        } else if (key == "accent") {
          phrase.accent = toInt(value, line.number, "accent", 0, 64);
        } else if (key == "gate") {
          phrase.gate = toInt(value, line.number, "gate", 1, 63);
        } else if (key == "note") {
          phrase.note = parseNote(value);
          if (phrase.note < 0) throw ScoreError(line.number, "'" + value + "' is not a note");
        } else {
          throw ScoreError(line.number,
                           "a phrase takes step=, vol=, accent=, note= and gate=, not " + key);
        }
      }
      score_.phrases.push_back(phrase);
      // The builder gets the stored phrase, not the local one, because it writes the events
      // straight into the score.
      phrase_.emplace(score_.phrases.back(), score_);
      block_ = Block::phrase;
    } else if (head == "section") {
      if (line.words.size() < 6 || line.words.size() > 7 || line.words[2] != "at" ||
          line.words[4] != "bars")
        throw ScoreError(line.number, "expected: section NAME at ORDER bars N [global=V]");
      Section section;
      section.name = line.words[1];
      section.at = toInt(line.words[3], line.number, "order", 0, 253);
      section.bars = toInt(line.words[5], line.number, "bars", 1, 254);
      if (line.words.size() == 7) {
        const auto [key, value] = keyValue(line.words[6], line.number);
        if (key != "global") throw ScoreError(line.number, "a section takes global=, not " + key);
        section.globalVolume = toInt(value, line.number, "global volume", 0, 64);
      }
      section.line = line.number;
      // Sections must follow on without gap or overlap, the first at order 0. After "at 4 bars 8"
      // the next must say 12, so the written order serves as a check on the bar counts.
      const int expected =
          score_.sections.empty() ? 0 : score_.sections.back().at + score_.sections.back().bars;
      if (section.at != expected)
        throw ScoreError(line.number, "section " + section.name + " starts at order " +
                                          std::to_string(section.at) + "; the song is at " +
                                          std::to_string(expected));
      score_.sections.push_back(section);
      block_ = Block::section;
    } else {
      throw ScoreError(line.number, "unknown directive '" + head + "'");
    }
  }

  void addParam(const std::string& word, int line) {
    const auto [key, value] = keyValue(word, line);
    // A key given twice keeps its later value.
    score_.instruments.back().params[key] = toNumber(value, line, key);
  }

  // Reads a channel name and the items it plays in the section just opened. A channel may appear
  // once per section, and its items must fill the section exactly; a channel left out is not an
  // error.
  void addSectionLine(const Line& line) {
    Section& section = score_.sections.back();
    SectionLine entry;
    entry.channel = line.words[0];
    entry.line = line.number;
    if (!score_.findChannel(entry.channel))
      throw ScoreError(line.number, "unknown channel '" + entry.channel + "'");
    for (const SectionLine& other : section.lines)
      if (other.channel == entry.channel)
        throw ScoreError(line.number,
                         "channel " + entry.channel + " appears twice in section " + section.name);
    int bars = 0;
    for (std::size_t i = 1; i < line.words.size(); ++i) {
      SectionItem item = parseSectionItem(line.words[i], line.number);
      if (!item.instrument.empty() && score_.instrumentIndex(item.instrument) < 0)
        throw ScoreError(line.number, "unknown instrument '" + item.instrument + "'");
      int length = 1;
      if (!item.phrase.empty()) {
        const Phrase* phrase = score_.findPhrase(item.phrase);
        if (!phrase) throw ScoreError(line.number, "unknown phrase '" + item.phrase + "'");
        // The phrase's rows are already final here, since the section directive closed any phrase
        // before it.
        length = phrase->rows / 64;
      }
      // For a lead of 128 rows, "lead*2 _*4" comes to 2 * 2 + 1 * 4 = 8 bars.
      bars += length * item.repeat;
      entry.items.push_back(item);
    }
    if (bars != section.bars)
      throw ScoreError(line.number, "channel " + entry.channel + " fills " + std::to_string(bars) +
                                        " bars of section " + section.name + "'s " +
                                        std::to_string(section.bars));
    section.lines.push_back(entry);
  }

  // Does no harm when no block is open. finish() has to come before the reset, which destroys the
  // builder; its errors name the line of the phrase directive.
  void closeBlock() {
    if (block_ == Block::phrase) phrase_->finish();
    phrase_.reset();
    block_ = Block::none;
  }

  // Once sorted, each channel's index must equal its position, which catches gaps and duplicates
  // alike: 0, 0, 1 fails at the second entry. The sorted list replaces the original, so position
  // and index agree from then on.
  void validate() {
    std::vector<ChannelDef> sorted = score_.channels;
    std::sort(sorted.begin(), sorted.end(),
              [](const ChannelDef& a, const ChannelDef& b) { return a.index < b.index; });
    for (std::size_t i = 0; i < sorted.size(); ++i)
      if (sorted[i].index != static_cast<int>(i))
        throw ScoreError(sorted[i].line, "channels must be numbered 0, 1, 2, ... without gaps");
    score_.channels = sorted;
    if (score_.channels.empty()) throw ScoreError(1, "the score defines no channel");
    if (score_.sections.empty()) throw ScoreError(1, "the score has no section");
  }

  Score score_;
  Block block_ = Block::none;
  // Engaged only while a phrase block is open. The builder's reference members rule out
  // assignment, so each phrase gets a new one through emplace.
  std::optional<PhraseBuilder> phrase_;
};

}  // namespace

Score parseScore(const std::string& text) {
  return Parser().run(text);
}

}  // namespace songmaker
