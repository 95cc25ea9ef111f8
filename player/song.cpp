/*
 * Defines the card settings and song state that other code shares.
 */
#include "player/song.h"

std::uint16_t cardPort = 0x220;
std::uint16_t cardIrq = 0;
std::uint16_t cardDma = 0;
std::uint8_t lineInBit = 1;
std::uint8_t microphoneBit = 0;

// Zeroed, so formatKind starts as formatNone.
SongHeader song{};
