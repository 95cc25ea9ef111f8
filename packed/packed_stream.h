// The packed stream decoder: an LZ77 stream of literal bytes, copies of
// earlier output and single bytes chosen by how recently their value
// occurred, with its codes in 16-bit bit words interleaved with the literals.
//
// The decoder keeps its state after a read of an open file: a read that
// starts where the previous one ended, or further on, decodes on from there;
// any other read decodes again from the stream's first code. Either way it
// delivers the same bytes.
#pragma once

#include <cstdint>

#include "packed/packed_record.h"

// Output bytes start .. start + count - 1 into buffer[0 .. count - 1]. Returns
// the number of them the stream produced: count, unless the stream is damaged
// (then packedError is packedDamaged and the rest of the buffer is zero).
std::uint16_t decodeRange(PackedFile& file, std::uint32_t start, std::uint16_t count,
                          std::uint8_t* buffer);

// The file is being opened again or closed: what the decoder kept of its
// stream no longer stands for it.
void forgetStream(const PackedFile& file);
