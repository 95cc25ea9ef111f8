// The packed data files: the header, the record and its operations, and the
// unpacking of a whole packed file into a plain file.
//
// Layout (little-endian):
//   0  3  the signature "QZK"
//   3  1  the format version, 10
//   4  4  the unpacked size in bytes, signed
//   8  ..  the compressed stream (packed_stream.h)
//
// Every operation leaves its result in packedError (state/show_state.h): 0,
// one of the codes below, or the DOS file layer's error code for the file
// operation that failed (2 file not found, 6 file not open, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "packed/packed_record.h"
#include "state/show_state.h"

void packedAssign(PackedFile& file, std::string_view name);
void packedReset(PackedFile& file);
void packedClose(PackedFile& file);
std::int32_t packedSize(PackedFile& file);
void packedSeek(PackedFile& file, std::int32_t position);
void packedRead(PackedFile& file, std::uint8_t* buffer, std::uint16_t count,
                std::uint16_t& bytesRead);

// Unpacks in 768-byte pieces through workPalette; each piece goes on
// decoding where the one before ended.
void unpackToFile(std::string_view plainName, std::string_view packedName);

// The reads of unpackToFile: an open packed file from its read position to
// its end, piece by piece into workPalette, `write` taking the bytes of each.
// False when a read found the stream damaged (its bytes are written first).
bool readPieces(PackedFile& packed, const std::function<void(std::uint16_t bytes)>& write);
