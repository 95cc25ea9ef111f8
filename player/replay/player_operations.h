// The player's operations for a host program, beside the ones the demo uses:
// the card's inputs, pause, replay options, jumping in the song, volumes,
// speed and tempo, pans and muting, and looking at the song and its samples.
// They are the player's interface whether or not a program here calls them:
// the tools use some, and the tests hold each one to its contract.
//
// An instrument or sample number out of range makes a getter answer 0 and a
// pointer getter an empty string; a setter then does nothing. Setters mask
// interrupts, so the interrupt never sees half of a value.
#pragma once

#include <cstdint>

// --- Card mixer, pause and replay options.
void setLineIn(std::uint8_t enable);
void setMicrophone(std::uint8_t enable);
// Flips the pause flag, switches the card's line output off while paused;
// returns 1 when now paused.
std::uint8_t togglePause();
void setPanEffects(std::uint8_t flag);
void setStopOnSpeedZero(std::uint8_t flag);
// 1: periods 453..3424; otherwise 4..27392.
void setAmigaLimits(std::uint8_t flag);

// --- The loaded song.
const char* songName();
std::uint8_t songFormat();
std::uint16_t orderCount();
std::uint16_t patternsReferenced();
std::uint16_t instrumentCount();
std::uint16_t headerChannels();
std::uint16_t channelsUsed();
std::uint16_t restartPosition();
std::uint32_t patternBytes();
std::uint32_t instrumentBytes();
// Rows of the pattern at an order position; 0 past the order list.
std::uint8_t patternRows(std::uint16_t order);

// --- Replay control and state.
// Continues at row 0 of an order position below orderCount, with the voices
// stopped and the channels cleared.
void setPosition(std::uint16_t order);
void setGlobalVolume(std::uint16_t volume);
void setMasterVolume(std::uint16_t volume);
void resetGlobalVolume();
void setSpeed(std::uint16_t speed);
void setTempo(std::uint16_t tempo);
// Back to the speed and tempo last set by the start or by the song itself.
void resetSpeedAndTempo();
std::uint8_t currentPattern();
std::uint16_t globalVolume();
std::uint16_t masterVolume();
std::uint16_t currentSpeed();
std::uint8_t currentTempo();
std::uint16_t playSeconds();
std::uint32_t interruptCount();
std::uint8_t loopCount();

// --- Channels (playSample and stopVoice are the card layer's).
void setStereoSeparation(std::uint8_t separation);
void setChannelPan(std::uint16_t channel, std::uint8_t pan);
void setChannelMuted(std::uint16_t channel, std::uint8_t muted);

// --- Instruments and samples.
void setSampleSilenced(std::uint16_t instrument, std::uint16_t sample, std::uint8_t flag);
const char* instrumentName(std::uint16_t instrument);
std::uint8_t sampleCount(std::uint16_t instrument);
const std::uint8_t* sampleRecord(std::uint16_t instrument, std::uint16_t sample);
std::uint32_t sampleLength(std::uint16_t instrument, std::uint16_t sample);
std::uint32_t sampleLoopStart(std::uint16_t instrument, std::uint16_t sample);
std::uint32_t sampleLoopEnd(std::uint16_t instrument, std::uint16_t sample);
std::uint16_t sampleC2Speed(std::uint16_t instrument, std::uint16_t sample);
std::uint8_t sampleVolume(std::uint16_t instrument, std::uint16_t sample);
std::uint8_t samplePan(std::uint16_t instrument, std::uint16_t sample);
std::uint8_t sampleLoopMode(std::uint16_t instrument, std::uint16_t sample);
std::uint8_t sampleIs16Bit(std::uint16_t instrument, std::uint16_t sample);
std::uint8_t sampleSilenced(std::uint16_t instrument, std::uint16_t sample);
