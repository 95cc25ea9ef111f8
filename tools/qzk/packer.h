// The packer: turns any bytes into a packed file that decodes back to them.
//
// It finds the parse with the fewest bits the code set allows: every code's
// cost depends only on the position it stands at (the distance and length
// classes, the rank of a byte among the recent values), so the cheapest way
// from each position to the end is a shortest path, computed from the end
// backwards. The output depends on nothing but the input.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace qzk {

struct TooLarge : std::length_error {
  TooLarge() : std::length_error("the input is larger than a packed file can say (2 GiB)") {}
};

// Packs one input after another with the same working tables, which grow to
// the largest input yet and are kept: packing many small inputs (a fuzzer's
// run, a folder of files) allocates next to nothing after the first.
class Packer {
 public:
  Packer();
  ~Packer();
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  // The whole packed file, header and stream, valid until the next call.
  // Throws TooLarge above 2^31 - 1 bytes.
  std::span<const std::uint8_t> packFile(std::span<const std::uint8_t> data);
  // The stream alone, valid until the next call.
  std::span<const std::uint8_t> packStream(std::span<const std::uint8_t> data);
  // What cheapestBits says.
  std::uint64_t cheapestBits(std::span<const std::uint8_t> data);

  struct Tables;  // what packing needs besides the input

 private:
  std::unique_ptr<Tables> tables_;
};

// The whole packed file: header and stream. Throws TooLarge above 2^31 - 1 bytes.
std::vector<std::uint8_t> packFile(std::span<const std::uint8_t> data);

// The stream alone, without the header.
std::vector<std::uint8_t> packStream(std::span<const std::uint8_t> data);

// The bits of the cheapest parse, literal bytes counted as 8 bits each and the
// end code left out: what packStream writes, before rounding to whole words.
std::uint64_t cheapestBits(std::span<const std::uint8_t> data);

}  // namespace qzk
