// Start, stop and the timer interrupt.
//
// The song plays from a hardware timer: the card's timer 1 on the card's
// interrupt line (1250 interrupts a second), or the PC's timer on IRQ 0
// (about 1000 a second, chaining to the previous handler every 55th time).
// A 32-bit phase accumulator turns the interrupts into the song's ticks; the
// fourth and fifth interrupts after a tick send its results to the card.
#pragma once

#include <array>
#include <cstdint>

// Factor (of 64) by the number of channels used, index channelsUsed - 1.
extern const std::array<std::uint8_t, 32> amplificationTable;

constexpr std::uint8_t amplificationByChannels = 255;
constexpr std::uint16_t cardTimerRate = 1250;
constexpr std::uint16_t pcTimerRate = 1000;
constexpr std::uint16_t pcTimerCount = 0x04A9;  // 1193182 / 1193 = 1000.15 Hz
constexpr std::uint8_t timer1Count = 0xF6;      // 10 steps of 80 us
constexpr std::uint16_t chainEvery = 55;  // the previous handler runs about 18.2 times a second
constexpr std::uint8_t pcTimerVector = 0x08;

// The start pan of a channel from its InitialPan code, and what its voice's
// Pan Position register receives.
struct StartPan {
  std::uint8_t pan;
  std::uint8_t panRegister;
};
StartPan startPan(std::uint8_t initialPan, std::uint8_t panSeparation);
// Gives every processed channel, and its voice, its start pan.
void placeStartPans(std::uint8_t panSeparation);

// amplification 255: by the channel count; otherwise ((v + 16) mod 256) / 64.
// panSeparation: distance of the left and right default pans from 128.
// useCardTimer 1: the card's timer (the PC timer without a card interrupt).
void startPlayback(std::uint8_t amplification, std::uint8_t panSeparation,
                   std::uint8_t useCardTimer);
// Restores the timer, the vector and the mix control, and stops the voices.
// Does nothing when the replay is not running.
void stopPlayback();
// The interrupt handler; never called by software.
void playerInterrupt();
