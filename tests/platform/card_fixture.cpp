/*
 * Drives the emulated sound card through its ports and collects the sound it plays. A register
 * access takes two steps, the register's number to offset 103h and then the data at 104h for 16
 * bits or 105h for 8, and voice registers act on the voice last selected at 102h. Both choices
 * stay in the card between calls. usePortsOf has to come before the first access, since the
 * pointer to the machine is null until then. The fixture's sink gathers samples whenever the clock
 * moves, and listen empties that store, advances the clock and splits the new samples into left
 * and right.
 */
#include "tests/platform/card_fixture.h"

namespace platform::test {

namespace {
Machine::Config quietMachine() {
  Machine::Config config;
  config.dos.standardOutput = [](std::string_view) {};
  // The chip's own sum: what the tests below work out by hand.
  config.cardSound.rawSum = true;
  return config;
}
}  // namespace

CardTest::CardTest() : machine_(std::make_unique<Machine>(quietMachine())) {
  usePortsOf(*machine_);
  binding_ = std::make_unique<pc::MachineBinding>(*machine_);
  card().setAudioSink([this](const std::int16_t* frames, std::size_t count, double rate) {
    // count is in frames of two samples each, hence the doubling. A rate is noted only when it
    // differs from the one before.
    heard_.insert(heard_.end(), frames, frames + 2 * count);
    if (rates_.empty() || rates_.back() != rate) rates_.push_back(rate);
  });
}

CardTest::~CardTest() = default;

void CardPorts::out8(std::uint16_t offset, std::uint8_t value) {
  ports_->out8(static_cast<std::uint16_t>(cardBase + offset), value);
}

std::uint8_t CardPorts::in8(std::uint16_t offset) {
  return ports_->in8(static_cast<std::uint16_t>(cardBase + offset));
}

void CardPorts::selectVoice(int voice) {
  out8(0x102, static_cast<std::uint8_t>(voice));
}

void CardPorts::write8(std::uint8_t reg, std::uint8_t value) {
  out8(0x103, reg);
  out8(0x105, value);
}

void CardPorts::write16(std::uint8_t reg, std::uint16_t value) {
  out8(0x103, reg);
  ports_->out16(cardBase + 0x104, value);
}

std::uint8_t CardPorts::read8(std::uint8_t reg) {
  out8(0x103, reg);
  return in8(0x105);
}

std::uint16_t CardPorts::read16(std::uint8_t reg) {
  out8(0x103, reg);
  return ports_->in16(cardBase + 0x104);
}

void CardPorts::setLocation(std::uint8_t highRegister, std::uint32_t address,
                            std::uint32_t fraction) {
  // The address is split into its upper 13 and lower 7 bits, the latter above the fraction: 12345h
  // gives 246h and 8A00h. position() joins such a pair into the address times 512.
  write16(highRegister, static_cast<std::uint16_t>((address >> 7) & 0x1FFF));
  write16(static_cast<std::uint8_t>(highRegister + 1),
          static_cast<std::uint16_t>(((address & 0x7F) << 9) | (fraction & 0x1FF)));
}

std::uint32_t CardPorts::position() {
  return (static_cast<std::uint32_t>(read16(0x8A)) << 16) | read16(0x8B);
}

void CardPorts::poke(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) {
    // The full address is set for each byte, so a run across FFFFh carries into register 44h.
    write16(0x43, static_cast<std::uint16_t>(address));
    write8(0x44, static_cast<std::uint8_t>(address >> 16));
    out8(0x107, b);
    ++address;
  }
}

std::uint8_t CardPorts::peek(std::uint32_t address) {
  write16(0x43, static_cast<std::uint16_t>(address));
  write8(0x44, static_cast<std::uint8_t>(address >> 16));
  return in8(0x107);
}

void CardPorts::initialise(int voices) {
  write8(0x4C, 0);
  write8(0x4C, 1);
  write8(0x41, 0);
  write8(0x45, 0);
  write8(0x49, 0);
  write8(0x0E, static_cast<std::uint8_t>((voices - 1) | 0xC0));
  in8(0x006);
  read8(0x41);
  read8(0x49);
  read8(0x8F);
  for (int v = 31; v >= 0; --v) {
    selectVoice(v);
    write8(0x00, 3);
    write8(0x0D, 3);
  }
  out8(0x00F, 5);
  out8(0x000, 3);
  // Offset 00Bh reaches the DMA or the IRQ latch according to bit 6 of the value last written to
  // offset 000h, so each pair of writes must keep its order.
  out8(0x00B, 0);
  out8(0x00F, 0);
  out8(0x000, 3);
  out8(0x00B, 1);  // DMA 1
  out8(0x000, 0x43);
  out8(0x00B, 2);  // IRQ 5
  selectVoice(0);
  out8(0x000, 9);
  selectVoice(0);
  write8(0x4C, 7);
}

void CardPorts::startVoice(int voice, std::uint32_t address, std::uint32_t end,
                           std::uint32_t loopStart, std::uint8_t control, std::uint16_t frequency,
                           std::uint8_t pan, std::uint16_t volume) {
  selectVoice(voice);
  write8(0x00, 3);
  setLocation(0x0A, address);
  setLocation(0x04, end);
  setLocation(0x02, loopStart);
  write8(0x0D, 3);
  write16(0x09, volume);
  write8(0x0C, pan);
  write16(0x01, frequency);
  // The control value comes last: the voice stays stopped from the first write until its
  // locations, volume and frequency are set.
  write8(0x00, control);
}

void CardTest::advanceToFrame(std::int64_t frame) {
  machine_->advanceTo(card().frameTime(frame));
}

Stereo CardTest::listen(std::int64_t frames) {
  heard_.clear();
  advanceToFrame(card().frameCount() + frames);
  Stereo out;
  for (std::size_t i = 0; i + 1 < heard_.size(); i += 2) {
    out.left.push_back(heard_[i]);
    out.right.push_back(heard_[i + 1]);
  }
  return out;
}

}  // namespace platform::test
