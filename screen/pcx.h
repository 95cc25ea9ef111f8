// PCX pictures: a packed file holding a 256-colour PCX image, unpacked into a
// scratch buffer, run-length decoded into a destination buffer of the size the
// caller gives, its palette into workPalette and the DAC.
//
// The file is trusted: no header field and no size is read from it. Both read
// and write positions are 16 bits, so whatever the bytes say, the decoder
// stays inside the two 64 KiB buffers.
#pragma once

#include <cstdint>
#include <string_view>

// Reads `name` whole (less its 128-byte header) into `scratch`, then decodes
// it as below. A missing or damaged file leaves `scratch` as it was, and that
// old content is decoded.
void loadPicture(std::string_view name, std::uint8_t* destination, std::uint16_t width,
                 std::uint16_t height, std::uint8_t* scratch);

// Decodes `height` rows of `width` pixels of run-length data from scratch[0..]
// into destination[0..], skips the palette marker, takes the 768 palette bytes
// after it (divided by 4) into workPalette and uploads it.
void decodePicture(const std::uint8_t* scratch, std::uint8_t* destination, std::uint16_t width,
                   std::uint16_t height);
