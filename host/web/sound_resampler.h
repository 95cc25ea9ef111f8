// The card's output at the rate of the browser's audio context.
//
// The card's rate follows its active voice count (617400 / N Hz) and may change
// between blocks; the context's rate is fixed. Output frame j is the sound at
// j / outputRate seconds after the first input frame, whatever rates the input
// came at: a windowed-sinc filter interpolates each output frame at its own
// moment. At exactly the output rate the frames pass through unfiltered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::web {

class SoundResampler {
 public:
  explicit SoundResampler(double outputRateHz);

  // Appends to `out` (interleaved left, right, -1..1) every output frame that
  // the input so far determines; the filter looks a few input frames ahead.
  void process(const std::int16_t* stereo, std::size_t frames, double inputRateHz,
               std::vector<float>& out);

  std::int64_t outputFrames() const { return produced_; }

 private:
  // A stretch of input at one rate: its first input frame falls on output
  // position firstOutput (in output frames, not necessarily whole).
  struct Segment {
    std::int64_t firstInput = 0;
    double firstOutput = 0;
    double step = 1;  // input frames per output frame
  };

  void startSegment(double inputRateHz);
  void buildKernel();
  void produce(std::vector<float>& out);
  float inputAt(std::int64_t index, int channel) const;

  double outputRate_;
  double inputRate_ = 0;
  Segment segment_;
  std::int64_t received_ = 0;  // input frames so far
  std::int64_t produced_ = 0;  // output frames so far
  // Input frames from index historyStart_ on, as left, right pairs.
  std::vector<float> history_;
  std::int64_t historyStart_ = 0;
  // The filter: taps_ weights on each side, at phases_ + 1 fractional offsets.
  int taps_ = 0;
  std::vector<float> kernel_;
};

}  // namespace host::web
