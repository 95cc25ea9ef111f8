/*
 * Turns a text script into one record per frame and plays those records to the scenes in place of
 * real music. The parser checks every number before it is narrowed to a byte. The player puts its
 * static functions into the global query table, and these reach the script through one shared
 * pointer, so only one player may live at a time. Queries read the current record without changing
 * it; answering the end test is what moves on to the next.
 */
#include "tools/demo-lab/script.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "demo/music_queries.h"
#include "tools/demo-lab/lab_state.h"

namespace lab {

namespace {

constexpr int maxLevel = 64;

// Counting '\r' as space lets files with CRLF line ends parse, and makes their blank lines yield
// no numbers.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::vector<long> numbersOf(std::string_view line, int lineNumber) {
  std::vector<long> numbers;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isSpace(line[at])) ++at;
    // Without this, trailing blanks would lead to an empty token, which from_chars rejects.
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !isSpace(line[end])) ++end;
    long value = 0;
    const auto [stop, error] = std::from_chars(line.data() + at, line.data() + end, value);
    // The whole token must be used up: "12x" stops at the x and is refused, as is a value too
    // large for long.
    if (error != std::errc{} || stop != line.data() + end) {
      throw BadFile("script line " + std::to_string(lineNumber) + ": \"" +
                    std::string(line.substr(at, end - at)) + "\" is not a number");
    }
    numbers.push_back(value);
    at = end;
  }
  return numbers;
}

void check(bool ok, int lineNumber, const char* what) {
  if (!ok) throw BadFile("script line " + std::to_string(lineNumber) + ": " + what);
}

}  // namespace

std::vector<ScriptLine> parseScript(std::string_view text) {
  std::vector<ScriptLine> lines;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before comments and blank lines are skipped, so that messages give the line's place
    // in the file.
    ++lineNumber;
    // Only a '#' in the first column makes a comment; an indented one goes to numbersOf and is
    // refused as not a number.
    if (!raw.empty() && raw.front() == '#') continue;
    const std::vector<long> numbers = numbersOf(raw, lineNumber);
    if (numbers.empty()) continue;
    // Three fixed fields plus 16 levels make 19, which also keeps the index c - 3 below within
    // levels.
    check(numbers.size() >= 3 && numbers.size() <= 19, lineNumber,
          "needs order, row, esc and at most 16 levels");
    check(numbers[0] >= 0 && numbers[0] <= 255, lineNumber, "order must be 0..255");
    check(numbers[1] >= 0 && numbers[1] <= 255, lineNumber, "row must be 0..255");
    check(numbers[2] == 0 || numbers[2] == 1, lineNumber, "esc must be 0 or 1");
    ScriptLine line;
    line.order = static_cast<std::uint8_t>(numbers[0]);
    line.row = static_cast<std::uint8_t>(numbers[1]);
    line.escape = numbers[2] == 1;
    for (std::size_t c = 3; c < numbers.size(); ++c) {
      check(numbers[c] >= 0 && numbers[c] <= maxLevel, lineNumber, "levels must be 0..64");
      line.levels[c - 3] = static_cast<std::uint8_t>(numbers[c]);
    }
    lines.push_back(line);
  }
  return lines;
}

ScriptedMusic* ScriptedMusic::active_ = nullptr;

ScriptedMusic::ScriptedMusic(std::vector<ScriptLine> lines, std::function<void()> frameDone)
    : lines_(std::move(lines)), frameDone_(std::move(frameDone)) {
  active_ = this;
  // Installed after active_ is set, because the static queries use that pointer without testing
  // it; the destructor undoes both in the reverse order.
  music =
      MusicQueries{currentOrder, currentRow, channelLevel, channelSample, escapeDown, endTestDone};
}

ScriptedMusic::~ScriptedMusic() {
  usePlayerQueries();
  active_ = nullptr;
}

// Holds at the last record once next_ has passed it: with 3 lines and next_ at 3, the index is 2.
// The empty case comes first because size() - 1 would wrap there.
const ScriptLine& ScriptedMusic::line() const {
  static const ScriptLine silence;
  if (lines_.empty()) return silence;
  return lines_[std::min<std::size_t>(static_cast<std::size_t>(next_), lines_.size() - 1)];
}

std::uint8_t ScriptedMusic::currentOrder() {
  return active_->line().order;
}

std::uint8_t ScriptedMusic::currentRow() {
  return active_->line().row;
}

std::uint8_t ScriptedMusic::channelLevel(std::uint16_t channel) {
  return channel < 16 ? active_->line().levels[channel] : 0;
}

std::uint8_t ScriptedMusic::channelSample(std::uint16_t) {
  return 0;
}

bool ScriptedMusic::escapeDown() {
  const ScriptedMusic& self = *active_;
  return static_cast<std::size_t>(self.next_) >= self.lines_.size() || self.line().escape;
}

void ScriptedMusic::endTestDone() {
  ScriptedMusic& self = *active_;
  // Called before next_ moves, so queries made inside the callback still describe the frame just
  // finished. It is also called for frames after the script has run out.
  if (self.frameDone_) self.frameDone_();
  if (static_cast<std::size_t>(self.next_) < self.lines_.size()) ++self.next_;
}

}  // namespace lab
