/*
 * Turns the emulated screen's palette indices and DAC bytes into a 64-bit hash, packed 24-bit RGB
 * or 32-bit texture pixels. The conversions from palette indices first widen the 6-bit DAC values
 * into a table, then look each pixel up in it. A hash runs over the screen bytes and carries on
 * into the DAC bytes, either for one frame or for four side by side with equal results.
 */
#include "host/frame_image.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace host {

void FrameImage::copyFrom(const platform::Frame& frame, std::int64_t frameIndex) {
  index = frameIndex;
  // The arrays set both lengths, so the frame must point to at least that many bytes of each.
  std::copy_n(frame.pixels, pixels.size(), pixels.begin());
  std::copy_n(frame.dac, dac.size(), dac.begin());
}

// The start value lets one call continue another's hash; empty input returns it unchanged.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= fnvPrime;
  }
  return hash;
}

std::uint64_t frameHash(const std::uint8_t* pixels, const std::uint8_t* dac) {
  // The inner call covers the screen and its result seeds the outer one over the DAC, as if both
  // were one run of bytes.
  return fnv1a64({dac, platform::dacBytes}, fnv1a64({pixels, platform::screenBytes}));
}

namespace {

// Four chains, each over its own bytes.
void fnvFour(const std::array<const std::uint8_t*, 4>& p, std::size_t length,
             std::array<std::uint64_t, 4>& h) {
  // Local copies can stay in registers; byte pointers may alias h, so working on h directly could
  // force a store per byte.
  std::uint64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3];
  for (std::size_t i = 0; i < length; ++i) {
    h0 = (h0 ^ p[0][i]) * fnvPrime;
    h1 = (h1 ^ p[1][i]) * fnvPrime;
    h2 = (h2 ^ p[2][i]) * fnvPrime;
    h3 = (h3 ^ p[3][i]) * fnvPrime;
  }
  h = {h0, h1, h2, h3};
}

}  // namespace

void frameHashes(std::span<const FrameImage* const> frames, std::span<std::uint64_t> hashes) {
  for (std::size_t first = 0; first < frames.size(); first += 4) {
    // A short group repeats its last frame: four chains cost the time of one.
    std::array<const FrameImage*, 4> group;
    // With six frames the second group is 4, 5, 5, 5.
    for (std::size_t k = 0; k < 4; ++k) group[k] = frames[std::min(first + k, frames.size() - 1)];
    std::array<std::uint64_t, 4> h;
    h.fill(fnvOffsetBasis);
    fnvFour({group[0]->pixels.data(), group[1]->pixels.data(), group[2]->pixels.data(),
             group[3]->pixels.data()},
            platform::screenBytes, h);
    // h carries over from the screen bytes, which makes each chain equal to frameHash.
    fnvFour(
        {group[0]->dac.data(), group[1]->dac.data(), group[2]->dac.data(), group[3]->dac.data()},
        platform::dacBytes, h);
    // Drops the repeats' hashes: of six frames, the second round stores only 4 and 5. The output
    // span must be as long as frames.
    for (std::size_t k = 0; k < 4 && first + k < frames.size(); ++k) hashes[first + k] = h[k];
  }
}

void toRgb(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint8_t* rgb) {
  std::array<std::uint8_t, platform::dacBytes> levels;
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = dacLevel(dac[i]);
  for (std::size_t i = 0; i < platform::screenBytes; ++i) {
    // Index 255 reaches bytes 765 to 767, the last of the table, so no pixel value reads past it.
    const std::uint8_t* entry = &levels[3u * pixels[i]];
    rgb[3 * i] = entry[0];
    rgb[3 * i + 1] = entry[1];
    rgb[3 * i + 2] = entry[2];
  }
}

void toArgb(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint32_t* argb,
            std::size_t pitch) {
  std::array<std::uint32_t, 256> colours;
  for (std::size_t c = 0; c < colours.size(); ++c) {
    // Alpha is always full. DAC values 63, 0, 32 become levels 255, 0, 130, hence 0xFFFF0082.
    colours[c] = 0xFF000000u | std::uint32_t{dacLevel(dac[3 * c])} << 16 |
                 std::uint32_t{dacLevel(dac[3 * c + 1])} << 8 | dacLevel(dac[3 * c + 2]);
  }
  constexpr auto width = static_cast<std::size_t>(frameWidth);
  for (std::size_t y = 0; y < static_cast<std::size_t>(frameHeight); ++y) {
    const std::uint8_t* row = pixels + y * width;
    // The pitch counts pixels, not bytes; whatever lies beyond the 320th pixel of a row is left
    // untouched.
    std::uint32_t* out = argb + y * pitch;
    for (std::size_t x = 0; x < width; ++x) out[x] = colours[row[x]];
  }
}

void rgbToArgb(const std::uint8_t* rgb, std::uint32_t* argb, std::size_t pitch) {
  constexpr auto width = static_cast<std::size_t>(frameWidth);
  for (std::size_t y = 0; y < static_cast<std::size_t>(frameHeight); ++y) {
    const std::uint8_t* row = rgb + 3 * y * width;
    std::uint32_t* out = argb + y * pitch;
    for (std::size_t x = 0; x < width; ++x) {
      out[x] = 0xFF000000u | std::uint32_t{row[3 * x]} << 16 | std::uint32_t{row[3 * x + 1]} << 8 |
               row[3 * x + 2];
    }
  }
}

std::string hashLine(std::int64_t index, ShowPosition position, std::uint64_t hash) {
  // The longest line is 20 + 11 + 11 + 16 characters, three spaces and a newline: 62, plus the
  // terminating zero.
  char line[64];
  std::snprintf(line, sizeof line, "%" PRId64 " %d %d %016" PRIx64 "\n", index, position.order,
                position.row, hash);
  return line;
}

}  // namespace host
