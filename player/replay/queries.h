// The four queries the show polls while the song plays: where the song is,
// and what each channel plays and how loud. Safe to call from any thread
// without a lock: they read the copy the replay publishes when it is done
// writing (replay_state.h), never the records themselves. A channel number
// above 31 answers 0.
#pragma once

#include <cstdint>

std::uint8_t currentRow();
std::uint8_t currentOrder();
std::uint8_t channelSample(std::uint16_t channel);
std::uint8_t channelLevel(std::uint16_t channel);
