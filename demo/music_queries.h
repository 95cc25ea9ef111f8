// What the scenes ask of the outside world while they draw: the song's
// position and channel levels, and whether Esc is down.
//
// In the show these are the player's queries and the keyboard port. The scene
// lab answers them from a script instead, so each query is a pointer that the
// lab can replace. Scenes ask once per frame (never per pixel), so the
// indirection costs nothing measurable.
#pragma once

#include <cstdint>
#include <span>

struct MusicQueries {
  std::uint8_t (*currentOrder)();
  std::uint8_t (*currentRow)();
  std::uint8_t (*channelLevel)(std::uint16_t channel);
  std::uint8_t (*channelSample)(std::uint16_t channel);
  bool (*escapeDown)();
  // Called when an end test has been answered; the lab moves to its next
  // script line there. Nothing in the show.
  void (*endTestDone)();
};

extern MusicQueries music;

// The sum of the channels' levels, read one after the other in the order
// given: the interrupt may change a level between two reads, so the order is
// part of what a frame sees.
inline int levelSum(std::span<const std::uint16_t> channels) {
  int sum = 0;
  for (const std::uint16_t channel : channels) sum += music.channelLevel(channel);
  return sum;
}

// The show's own answer to the Esc query: true when the port of the keyboard
// controller holds the make code of Esc.
bool escapeDown();

// Puts back the show's own answers: the player's queries and the keyboard.
void usePlayerQueries();
