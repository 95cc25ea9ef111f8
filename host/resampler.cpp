/*
 * Brings 16-bit stereo blocks to the output rate with a soxr converter that lives on from block to
 * block. process() replaces the converter when the input rate changes, then either copies the
 * frames or sends them through run(). The filter holds samples back, so the last block must be
 * followed by drain(), which also sets the stored rate to 0 and so makes the next process() start
 * afresh.
 */
#include "host/resampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace host {

void Resampler::SoxrDeleter::operator()(soxr* s) const {
  soxr_delete(s);
}

Resampler::Resampler(double outputRateHz) : outputRate_(outputRateHz) {}

Resampler::~Resampler() = default;

void Resampler::process(const std::int16_t* in, std::size_t frames, double inputRateHz,
                        std::vector<std::int16_t>& out) {
  if (frames == 0) return;
  if (inputRateHz != inputRate_) {
    // Drain before the new rate is stored: run() takes its ratio from inputRate_.
    drain(out);
    inputRate_ = inputRateHz;
    if (inputRate_ != outputRate_) {
      // soxr dithers 16-bit output from a seed of the clock time: without
      // dither the same input gives the same output on every run.
      soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
      io.flags |= SOXR_NO_DITHER;
      const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
      soxr_error_t error = nullptr;
      soxr_.reset(soxr_create(inputRate_, outputRate_, 2, &error, &io, &quality, nullptr));
      if (error) throw std::runtime_error(std::string("resampler: ") + error);
    }
  }
  if (!soxr_) {
    out.insert(out.end(), in, in + 2 * frames);
    return;
  }
  run(in, frames, out);
}

std::span<const std::int16_t> Resampler::convert(const std::int16_t* in, std::size_t frames,
                                                 double inputRateHz,
                                                 std::vector<std::int16_t>& out) {
  out.clear();
  // The stored rate must match too, or process() would miss the change and leave the old filter's
  // tail unplayed.
  if (inputRateHz == outputRate_ && inputRate_ == outputRate_) return {in, 2 * frames};
  process(in, frames, inputRateHz, out);
  return out;
}

void Resampler::drain(std::vector<std::int16_t>& out) {
  if (soxr_) run(nullptr, 0, out);
  soxr_.reset();
  inputRate_ = 0;
}

// With no input (in == nullptr) soxr flushes the samples its filter holds.
void Resampler::run(const std::int16_t* in, std::size_t frames, std::vector<std::int16_t>& out) {
  const double ratio = outputRate_ / inputRate_;
  std::size_t done = 0;
  for (;;) {
    // Room for the expected output plus 64 spare frames: 100 frames from 32000 to 48000 Hz give
    // 150 + 64 = 214. A flush expects none and asks for 64 at a time.
    const std::size_t room =
        static_cast<std::size_t>(std::ceil(static_cast<double>(frames - done) * ratio)) + 64;
    const std::size_t base = out.size();
    out.resize(base + 2 * room);
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_error_t error = soxr_process(soxr_.get(), in ? in + 2 * done : nullptr,
                                            frames - done, &used, out.data() + base, room, &made);
    out.resize(base + 2 * made);
    if (error) throw std::runtime_error(std::string("resampler: ") + error);
    done += used;
    // A full buffer may mean that more output is waiting, so with input the loop goes on until all
    // is taken and room is left over. A flush ends when nothing more comes.
    if (in ? done >= frames && made < room : made == 0) return;
  }
}

}  // namespace host
