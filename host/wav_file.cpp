#include "host/wav_file.h"

#include <array>
#include <bit>
#include <stdexcept>

namespace host {

namespace {

constexpr auto headerBytes = static_cast<std::uint32_t>(WavFile::headerBytes);
constexpr std::uint32_t bytesPerFrame = 4;
// The RIFF sizes are 32-bit: a WAV holds at most this many stereo frames.
constexpr std::uint64_t maxFrames = (0xFFFFFFFFull - headerBytes) / bytesPerFrame;

void put16(std::array<char, headerBytes>& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<char>(v & 0xFF);
  h[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::array<char, headerBytes>& h, std::size_t at, std::uint32_t v) {
  put16(h, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(h, at + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

WavFile::WavFile(const std::filesystem::path& path, int rateHz)
    : path_(path), out_(std::make_unique<FileWriter>(path)), rateHz_(rateHz) {
  auto h = header();
  if (!out_->rewritable()) {
    put32(h, 4, 0xFFFFFFFF);
    put32(h, 40, 0xFFFFFFFF);
  }
  out_->write(h.data(), h.size());
}

WavFile::~WavFile() {
  if (finished_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // A destructor reached by unwinding has no one left to tell.
  }
}

std::array<char, WavFile::headerBytes> WavFile::header() const {
  // The cast loses nothing, since write keeps frames_ within maxFrames. One frame gives 4 here and
  // 40 as the RIFF size below, which leaves out the first 8 bytes of the file.
  const auto dataBytes = static_cast<std::uint32_t>(frames_ * bytesPerFrame);
  std::array<char, headerBytes> h{};
  const char* tags = "RIFF....WAVEfmt ";
  for (int i = 0; i < 16; ++i) h[static_cast<std::size_t>(i)] = tags[i];
  put32(h, 4, dataBytes + headerBytes - 8);
  put32(h, 16, 16);  // fmt chunk size
  put16(h, 20, 1);   // PCM
  put16(h, 22, 2);   // channels
  put32(h, 24, static_cast<std::uint32_t>(rateHz_));
  put32(h, 28, static_cast<std::uint32_t>(rateHz_) * bytesPerFrame);
  put16(h, 32, bytesPerFrame);
  put16(h, 34, 16);
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  put32(h, 40, dataBytes);
  return h;
}

void WavFile::write(const std::int16_t* stereo, std::size_t frames) {
  // Checked before any sample goes out, so a refused block leaves the count as it was.
  if (frames_ + frames > maxFrames) throw std::runtime_error(path_.string() + ": too long for WAV");
  if constexpr (std::endian::native == std::endian::little) {
    out_->write(stereo, frames * bytesPerFrame);
  } else {
    for (std::size_t i = 0; i < 2 * frames; ++i) {
      const auto v = static_cast<std::uint16_t>(stereo[i]);
      const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
      out_->write(bytes, 2);
    }
  }
  frames_ += frames;
}

void WavFile::finish() {
  finished_ = true;
  try {
    out_->drain();
  } catch (const std::runtime_error&) {
    // Cut short (a full disk): the header says what reached the file, whole
    // frames of it, and the file ends there; the failure is still reported.
    const std::uint64_t reached = out_->written();
    frames_ = reached > WavFile::headerBytes ? (reached - WavFile::headerBytes) / bytesPerFrame : 0;
    try {
      if (out_->rewritable()) {
        out_->truncate(WavFile::headerBytes + frames_ * bytesPerFrame);
        const auto h = header();
        out_->writeAt(0, h.data(), h.size());
      }
    } catch (const std::runtime_error&) {
      // The first failure is the one to tell.
    }
    out_->close();
    throw;
  }
  if (out_->rewritable()) {
    const auto h = header();
    out_->writeAt(0, h.data(), h.size());
  }
  out_->close();
}

}  // namespace host
