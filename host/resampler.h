// Converts the card's 16-bit stereo output to one fixed rate with libsoxr.
// The card's rate follows its active voice count (617400 / N Hz), so the
// input rate may change between blocks; at exactly the output rate the frames
// pass through untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace host {

class Resampler {
 public:
  explicit Resampler(double outputRateHz);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends to `out` the output for `frames` stereo frames at inputRateHz. A
  // new input rate first drains what the previous rate still holds.
  void process(const std::int16_t* in, std::size_t frames, double inputRateHz,
               std::vector<std::int16_t>& out);
  // As process(), into an emptied `out`; but frames already at the output
  // rate, with nothing of another rate still held, are not copied: the span
  // is where they lie.
  std::span<const std::int16_t> convert(const std::int16_t* in, std::size_t frames,
                                        double inputRateHz, std::vector<std::int16_t>& out);
  // Appends the output still held back by the filter.
  void drain(std::vector<std::int16_t>& out);

 private:
  struct SoxrDeleter {
    void operator()(soxr* s) const;
  };

  void run(const std::int16_t* in, std::size_t frames, std::vector<std::int16_t>& out);

  double outputRate_;
  double inputRate_ = 0;
  std::unique_ptr<soxr, SoxrDeleter> soxr_;
};

}  // namespace host
