// The lab's stand-in for the song: one script line per frame gives the order,
// the row, the Esc key and the levels of channels 0..15, and answers every
// query of the scenes until that frame's end test has been answered.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace lab {

struct ScriptLine {
  std::uint8_t order = 0;
  std::uint8_t row = 0;
  bool escape = false;
  std::array<std::uint8_t, 16> levels{};
};

// Lines starting with '#' and blank lines are skipped. Each line holds the
// order, the row, esc (0 or 1) and up to 16 levels (0..64; missing ones are
// 0). Throws BadFile naming the line on anything else.
std::vector<ScriptLine> parseScript(std::string_view text);

// Answers the music queries from a script while it lives. When the lines have
// run out Esc reads as held and the other queries repeat the last line (or
// read 0 for an empty script).
class ScriptedMusic {
 public:
  // frameDone, when given, is told of every frame a scene finished (at its
  // end test).
  explicit ScriptedMusic(std::vector<ScriptLine> lines, std::function<void()> frameDone = {});
  ~ScriptedMusic();
  ScriptedMusic(const ScriptedMusic&) = delete;
  ScriptedMusic& operator=(const ScriptedMusic&) = delete;

  // Script lines used so far: end tests answered while lines remained.
  int framesUsed() const { return next_; }

 private:
  const ScriptLine& line() const;

  static std::uint8_t currentOrder();
  static std::uint8_t currentRow();
  static std::uint8_t channelLevel(std::uint16_t channel);
  static std::uint8_t channelSample(std::uint16_t channel);
  static bool escapeDown();
  static void endTestDone();

  // The queries are plain function pointers, so they find the script here.
  static ScriptedMusic* active_;

  std::vector<ScriptLine> lines_;
  std::function<void()> frameDone_;
  int next_ = 0;
};

}  // namespace lab
