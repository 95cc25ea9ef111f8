// The song's instruments, synthesised from recipes (kick, snare, pad, ...)
// whose parameters the score sets. Tones that sustain are made exactly
// periodic over their loop (every partial a whole number of cycles), so the
// loop has no seam.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace songmaker {

// Named numbers from the score; remembers which ones a recipe asked for, so a
// misspelt parameter is reported instead of silently ignored.
class Params {
 public:
  Params() = default;
  explicit Params(std::map<std::string, double> values) : values_(std::move(values)) {}
  double get(const std::string& key, double fallback);
  bool has(const std::string& key) const { return values_.count(key) != 0; }
  // The names given but never asked for.
  std::vector<std::string> unused() const;

 private:
  std::map<std::string, double> values_;
  std::set<std::string> asked_;
};

struct Sample {
  std::string name;
  std::vector<std::int8_t> data;  // signed; the module stores them unsigned
  bool looped = false;
  std::uint32_t loopStart = 0;
  std::uint32_t loopEnd = 0;
  double rateHz = 22050;  // the rate the data were made at
  double baseHz = 0;      // pitch of the data at rateHz; 0 = unpitched (c4 plays at rateHz)
  int volume = 64;        // default volume 0..64
};

// Builds one instrument. Throws std::runtime_error for an unknown recipe or a
// parameter out of range. `seed` fixes the noise.
Sample makeInstrument(const std::string& name, const std::string& recipe, Params& params,
                      std::uint32_t seed);

}  // namespace songmaker
