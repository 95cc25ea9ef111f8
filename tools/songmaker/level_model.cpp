/*
 * Steps a silent copy of the song one timer interrupt at a time to find the channel levels at the
 * moment each display frame falls. A fixed-point phase turns interrupts into ticks; a countdown of
 * ticks starts a row, and the ticks between rows carry on its effects. Both kinds of tick change
 * volumes and leave tickStartVolume and restart behind, from which the level is set five
 * interrupts later. modelLevels advances this to each frame's time, reads it, and stops when the
 * order list starts again.
 */
#include "tools/songmaker/level_model.h"

#include <algorithm>
#include <cmath>

#include "player/replay/effects.h"

namespace songmaker {

namespace {

constexpr int interruptHz = 1250;

struct Channel {
  int volume = 0, baseVolume = 0, tickStartVolume = 0, defaultVolume = 0;
  int level = 0, levelTimer = 0;
  int instrument = -1;
  Cell cell;
  int command = 0, info = 0, previousCommand = 0, lastParameter = 0;
  int retriggerCounter = 0, rowTick = 0;
  int tremoloPosition = 0, tremoloSpeed = 0, tremoloDepth = 0;
  bool keyOff = false, restart = false;
};

int letter(char c) {
  return c - 'A' + 1;
}

int sineAt(int position) {
  return static_cast<int>(
      std::lround(256.0 * std::sin(2.0 * 3.14159265358979323846 * position / 256.0)));
}

class Replay {
 public:
  explicit Replay(const Song& tune)
      : song_(tune), channels_(static_cast<std::size_t>(tune.channels())) {
    // The phase overflows once per tick. Tempo 125 gives 50 ticks a second, about one per 25
    // interrupts; the integer division gives tempo 126 the same 50.
    const std::uint64_t ticks = static_cast<std::uint64_t>(tune.tempo) * 2 / 5;
    increment_ = static_cast<std::uint32_t>((ticks << 32) / interruptHz);
    countdown_ = tune.speed;
  }

  bool wrapped() const { return wrapped_; }
  int order() const { return nextOrder_ - 1; }
  int row() const { return playedRow_; }
  int level(int channel) const { return channels_[static_cast<std::size_t>(channel)].level; }

  void interrupt() {
    for (Channel& c : channels_) {
      ++c.levelTimer;
      if (c.levelTimer % 16 == 0 && c.level > 0) --c.level;
      if (c.levelTimer == 96) c.levelTimer = 0;
    }
    ++sinceTick_;
    const std::uint32_t before = phase_;
    phase_ += increment_;
    if (phase_ < before) {
      sinceTick_ = 0;
      if (--countdown_ == 0) {
        countdown_ = song_.speed;
        rowTick();
      } else {
        effectTick();
      }
    } else if (sinceTick_ == 4) {
      // Zeroing the start volume makes the comparison one interrupt later see a change, so a
      // restarted voice lifts the level even at an unchanged volume. At volume 0 the two still
      // match and the old level goes on falling.
      for (Channel& c : channels_)
        if (c.restart) c.tickStartVolume = 0;
    } else if (sinceTick_ == 5) {
      for (Channel& c : channels_) {
        if (c.volume != c.tickStartVolume) c.level = c.volume;
        if (c.instrument < 0) c.level = 0;
        c.restart = false;
      }
    }
  }

 private:
  void rowTick() {
    // nextOrder_ is one past the order playing: with 3 orders, 3 means index 2, and the next step
    // wraps to index 0.
    if (nextRow_ > 63) {
      nextRow_ = 0;
      if (nextOrder_ + 1 > static_cast<int>(song_.orders.size())) {
        nextOrder_ = 0;
        wrapped_ = true;
      }
      ++nextOrder_;
    }
    playedRow_ = nextRow_;
    const Pattern& pattern = song_.patterns[static_cast<std::size_t>(
        song_.orders[static_cast<std::size_t>(nextOrder_ - 1)])];
    for (int ch = 0; ch < song_.channels(); ++ch)
      rowTickChannel(channels_[static_cast<std::size_t>(ch)], pattern.at(playedRow_, ch));
    ++nextRow_;
  }

  void rowTickChannel(Channel& c, const Cell& cell) {
    c.tickStartVolume = c.volume;
    c.previousCommand = c.command;
    // Must come before info is overwritten: a retrigger with a zero parameter falls back on the
    // last non-zero one, whatever command it belonged to.
    if (c.info != 0) c.lastParameter = c.info;
    c.cell = cell;
    c.command = cell.command;
    c.info = cell.info;
    if (c.command != letter('Q')) c.retriggerCounter = 0;
    const bool porta = c.command == letter('G') || c.command == letter('L');
    const bool delayed = c.command == letter('S') && (c.info >> 4) == 0xD;
    bool newNote = false;
    if (!porta && !delayed && cell.note < noteCut) newNote = true;
    if (cell.note == noteCut) c.keyOff = true;
    if (cell.instrument != 0 || newNote) {
      if (cell.instrument != 0) {
        c.instrument = cell.instrument - 1;
        // An instrument number lifts a key-off; a note alone leaves it in force, and the row ends
        // at volume 0.
        if (cell.note != noteCut) c.keyOff = false;
        c.defaultVolume = song_.samples[static_cast<std::size_t>(c.instrument)].volume;
        c.volume = c.baseVolume = c.defaultVolume;
      }
    }
    if (newNote) {
      c.volume = c.baseVolume;
      c.levelTimer = 0;
      c.tremoloPosition = 0;
      c.restart = true;
    }
    if (cell.volume <= 64 && !delayed) c.volume = c.baseVolume = cell.volume;
    firstTick(c, delayed);
    if (c.keyOff) c.volume = c.baseVolume = 0;
    c.rowTick = 0;
  }

  void firstTick(Channel& c, bool delayed) {
    const int x = c.info >> 4, y = c.info & 15;
    if (c.command == letter('D')) {
      if (y == 15 && x != 0) {
        c.volume = c.baseVolume = std::min(c.volume + x, 64);
      } else if (x == 15 && y != 0) {
        c.volume = c.baseVolume = std::max(c.volume - y, 0);
      }
    } else if (c.command == letter('Q')) {
      if (c.previousCommand == letter('Q')) retrigger(c);
    } else if (c.command == letter('R')) {
      if (c.info != 0) {
        c.tremoloSpeed = x * 4;
        c.tremoloDepth = y;
      }
    } else if (delayed) {
      // The row's instrument has already loaded its default volume, so the old volume is put back
      // until the delay runs out.
      c.volume = c.baseVolume = c.tickStartVolume;
    }
  }

  void effectTick() {
    for (Channel& c : channels_) {
      ++c.rowTick;
      c.tickStartVolume = c.volume;
      const int x = c.info >> 4, y = c.info & 15;
      // 0xF2 and 0x2F are fine slides, done once in firstTick; 0x0F and 0xF0 move by 15 on every
      // tick here.
      const bool normalSlide = !((x == 15 && y != 0) || (y == 15 && x != 0));
      if ((c.command == letter('D') && normalSlide) || c.command == letter('K') ||
          c.command == letter('L')) {
        c.volume = y != 0 ? std::max(c.volume - y, 0) : std::min(c.volume + x, 64);
        c.baseVolume = c.volume;
      } else if (c.command == letter('Q')) {
        retrigger(c);
      } else if (c.command == letter('R')) {
        c.tremoloPosition = (c.tremoloPosition + c.tremoloSpeed) % 256;
        // The sine peaks at 256, so depth 3 swings 12 either side of baseVolume, which stays put.
        const int swing = (sineAt(c.tremoloPosition) * c.tremoloDepth) >> 6;
        c.volume = std::clamp(c.baseVolume + swing, 0, 64);
      } else if (c.command == letter('S') && x == 0xC) {
        // baseVolume survives the cut, so a later note without an instrument can return to it.
        if (y != 0 && c.rowTick >= y) c.volume = 0;
      } else if (c.command == letter('S') && x == 0xD) {
        if (c.rowTick >= y && c.cell.note < 0xFD) {
          // Marks the delayed note as started, in the channel's own copy of the cell and not in
          // the song. A delay as long as the row's speed or longer never gets here.
          c.cell.note = noNote;
          if (c.cell.volume <= 64) {
            c.volume = c.baseVolume = c.cell.volume;
          } else if (c.cell.instrument != 0) {
            c.volume = c.baseVolume = c.defaultVolume;
          }
          c.levelTimer = 0;
          c.restart = true;
        }
      }
      if (c.keyOff) c.volume = c.baseVolume = 0;
    }
  }

  static void retrigger(Channel& c) {
    const int p = c.info != 0 ? c.info : c.lastParameter;
    const int x = p >> 4, y = p & 15;
    // The count carries over between adjacent Q rows: with y = 3 and speed 6, the voice restarts
    // on tick 3 and again on the next row's first tick.
    if (++c.retriggerCounter < y) return;
    c.retriggerCounter = 0;
    c.restart = true;
    c.volume = c.baseVolume = retriggerVolume(c.volume, static_cast<std::uint8_t>(x));
  }

  const Song& song_;
  std::vector<Channel> channels_;
  std::uint32_t increment_ = 0, phase_ = 0;
  int sinceTick_ = 0, countdown_ = 0;
  int nextOrder_ = 1, nextRow_ = 0, playedRow_ = 0;
  bool wrapped_ = false;
};

}  // namespace

std::vector<LevelFrame> modelLevels(const Song& song) {
  Replay replay(song);
  std::vector<LevelFrame> frames;
  long interrupts = 0;
  for (long frame = 0; !replay.wrapped(); ++frame) {
    // Worked out afresh from the frame number, so rounding does not build up: frames 0, 1 and 2
    // fall at interrupts 0, 17 and 35.
    const auto due =
        static_cast<long>(std::floor(static_cast<double>(frame) / displayHz * interruptHz));
    while (interrupts < due && !replay.wrapped()) {
      replay.interrupt();
      ++interrupts;
    }
    if (replay.wrapped()) break;
    LevelFrame f{replay.order(), replay.row(), {}};
    for (int ch = 0; ch < song.channels() && ch < modelChannels; ++ch)
      f.level[static_cast<std::size_t>(ch)] = replay.level(ch);
    frames.push_back(f);
  }
  return frames;
}

}  // namespace songmaker
