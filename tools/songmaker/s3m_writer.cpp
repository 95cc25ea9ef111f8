/*
 * Serialises a song into one byte vector, front to back. Pointers to blocks that are not placed
 * yet are written as zeros and patched later through ByteWriter's put8 and put16, so their
 * positions have to be remembered as the bytes go out. paragraph turns each aligned offset into
 * the 16-byte unit the format stores. Limits are checked on the way and end in std::runtime_error,
 * so a caller gets either a whole module or none.
 */
#include "tools/songmaker/s3m_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace songmaker {

namespace {

// Appends little-endian values to a growing buffer: u16(0x1320) stores 20 13. The put methods
// overwrite bytes already written and do not extend the buffer, so their position must lie inside
// it.
class ByteWriter {
 public:
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  void u8(unsigned v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Fills exactly width bytes: longer text is cut, shorter text is padded with zeros, and text of
  // full width has no closing zero.
  void text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
  void align16() {
    while (bytes_.size() % 16) u8(0);
  }
  void put16(std::size_t at, unsigned v) {
    bytes_[at] = static_cast<std::uint8_t>(v & 0xFF);
    bytes_[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  void put8(std::size_t at, unsigned v) { bytes_[at] = static_cast<std::uint8_t>(v); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The offset must be a multiple of 16, as the division drops the rest; 0x1230 becomes 0x123. The
// largest result is 0xFFFF, so no block can start at 1 MiB or beyond.
unsigned paragraph(std::size_t offset) {
  if (offset / 16 > 0xFFFF) throw std::runtime_error("module too large for 16-bit parapointers");
  return static_cast<unsigned>(offset / 16);
}

}  // namespace

std::vector<std::uint8_t> packPattern(const Pattern& pattern) {
  std::vector<std::uint8_t> out;
  for (int row = 0; row < rowsPerPattern; ++row) {
    for (int channel = 0; channel < pattern.channels(); ++channel) {
      const Cell& cell = pattern.at(row, channel);
      if (cell.empty()) continue;
      const bool noteAndInstrument = cell.note != noNote || cell.instrument != 0;
      const bool volume = cell.volume != noVolume;
      const bool command = cell.command != 0;
      // The low bits hold the channel and the high ones say which fields follow: a note with a
      // volume on channel 3 gives 3 + 0x20 + 0x40 = 0x63 and three more bytes.
      out.push_back(static_cast<std::uint8_t>(channel | (noteAndInstrument ? 0x20 : 0) |
                                              (volume ? 0x40 : 0) | (command ? 0x80 : 0)));
      if (noteAndInstrument) {
        out.push_back(cell.note);
        out.push_back(cell.instrument);
      }
      if (volume) out.push_back(cell.volume);
      if (command) {
        out.push_back(cell.command);
        out.push_back(cell.info);
      }
    }
    out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> writeS3m(const Song& song) {
  const int channels = song.channels();
  if (channels < 1 || channels > 16) throw std::runtime_error("a module has 1 to 16 channels here");
  if (song.orders.empty() || song.orders.size() > 254)
    throw std::runtime_error("the order list needs 1 to 254 entries");
  for (int order : song.orders)
    if (order < 0 || order >= static_cast<int>(song.patterns.size()))
      throw std::runtime_error("an order names a pattern that does not exist");

  const std::size_t orderCount =
      song.orders.size() + song.orders.size() % 2;  // even, as ST3 keeps it
  const std::size_t tables = orderCount + 2 * song.samples.size() + 2 * song.patterns.size() + 32;
  if (tables > loaderTableBytes)
    throw std::runtime_error("orders, parapointers and pans exceed the loader's " +
                             std::to_string(loaderTableBytes) + "-byte table read");

  ByteWriter w;
  w.text(song.name, 28);
  w.u8(0x1A);
  w.u8(16);  // type: ST3 module
  w.u16(0);
  w.u16(static_cast<unsigned>(orderCount));
  w.u16(static_cast<unsigned>(song.samples.size()));
  w.u16(static_cast<unsigned>(song.patterns.size()));
  w.u16(0);       // flags
  w.u16(0x1320);  // written as by tracker version 3.20
  w.u16(2);       // sample data unsigned
  w.text("SCRM", 4);
  w.u8(static_cast<unsigned>(song.globalVolume));
  w.u8(static_cast<unsigned>(song.speed));
  w.u8(static_cast<unsigned>(song.tempo));
  w.u8(0x80 | static_cast<unsigned>(song.masterVolume & 0x7F));  // stereo
  w.u8(16);                                                      // click removal channels
  w.u8(0xFC);  // a pan table follows the parapointers
  for (int i = 0; i < 10; ++i) w.u8(0);
  for (int c = 0; c < 32; ++c) w.u8(c < channels ? static_cast<unsigned>(c) : 255);

  for (int order : song.orders) w.u8(static_cast<unsigned>(order));
  // An odd list is filled up with the end marker 255 to match the count in the header.
  if (orderCount > song.orders.size()) w.u8(255);
  const std::size_t instrumentPointers = w.size();
  for (std::size_t i = 0; i < song.samples.size(); ++i) w.u16(0);
  const std::size_t patternPointers = w.size();
  for (std::size_t i = 0; i < song.patterns.size(); ++i) w.u16(0);
  // Bit 0x20 marks the pan as set; the clamp keeps the value in the low four bits, so it cannot
  // disturb that mark.
  for (int c = 0; c < 32; ++c)
    w.u8(c < channels ? 0x20 | static_cast<unsigned>(std::clamp(song.pans[c], 0, 15)) : 0);
  w.align16();

  std::vector<std::size_t> memSegFields;
  for (std::size_t i = 0; i < song.samples.size(); ++i) {
    const Sample& s = song.samples[i];
    if (s.data.size() > 65535) throw std::runtime_error("sample " + s.name + " too long");
    if (s.looped && (s.loopEnd > s.data.size() || s.loopStart >= s.loopEnd))
      throw std::runtime_error("sample " + s.name + " has a loop outside its data");
    // No alignment is needed between these headers, since each is 80 bytes, exactly five
    // paragraphs.
    w.put16(instrumentPointers + 2 * i, paragraph(w.size()));
    w.u8(1);  // sample instrument
    w.text(s.name.substr(0, 12), 12);
    // The sample data comes after the patterns, so its position is still unknown and these three
    // bytes are filled in by the last loop.
    memSegFields.push_back(w.size());
    w.u8(0);
    w.u16(0);
    w.u32(static_cast<std::uint32_t>(s.data.size()));
    w.u32(s.looped ? s.loopStart : 0);
    w.u32(s.looped ? s.loopEnd : 0);
    w.u8(static_cast<unsigned>(s.volume));
    w.u8(0);
    w.u8(0);  // not packed
    w.u8(s.looped ? 1 : 0);
    w.u32(tuningOf(s).c2Speed);
    for (int k = 0; k < 12; ++k) w.u8(0);
    w.text(s.name, 28);
    w.text("SCRS", 4);
  }

  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    // The header enables only the song's channels, so a wider pattern would address disabled ones.
    if (song.patterns[p].channels() != channels)
      throw std::runtime_error("a pattern has the wrong number of channels");
    const std::vector<std::uint8_t> packed = packPattern(song.patterns[p]);
    // The length counts its own two bytes, as the tracker wrote it.
    if (packed.size() + 2 > maxPackedPattern)
      throw std::runtime_error("pattern " + std::to_string(p) + " packs to more than " +
                               std::to_string(maxPackedPattern) + " bytes");
    w.align16();
    w.put16(patternPointers + 2 * p, paragraph(w.size()));
    w.u16(static_cast<unsigned>(packed.size() + 2));
    for (std::uint8_t b : packed) w.u8(b);
  }

  for (std::size_t i = 0; i < song.samples.size(); ++i) {
    w.align16();
    const unsigned segment = paragraph(w.size());
    // The field stores its high byte first and then the low word. The high byte comes out as 0
    // because paragraph refuses values above 0xFFFF.
    w.put8(memSegFields[i], (segment >> 16) & 0xFF);
    w.put16(memSegFields[i] + 1, segment & 0xFFFF);
    // Flipping the top bit turns signed into unsigned: -128 becomes 0, 0 becomes 128 and 127
    // becomes 255.
    for (std::int8_t v : song.samples[i].data) w.u8(static_cast<std::uint8_t>(v) ^ 0x80u);
  }
  w.align16();
  return std::move(w.bytes());
}

}  // namespace songmaker
