#include "platform/dma8237.h"

#include <algorithm>

namespace platform {

namespace {
constexpr std::uint8_t modeDecrement = 0x20;
constexpr std::uint8_t modeAutoInit = 0x10;
constexpr int transferWrite = 1;  // device to memory
constexpr int transferRead = 2;   // memory to device

int transferType(std::uint8_t mode) {
  return (mode >> 2) & 3;
}
bool cascadeMode(std::uint8_t mode) {
  return (mode & 0xC0) == 0xC0;
}
// Units still to move: a count register value c means c + 1.
std::int64_t remaining(std::uint16_t count) {
  return static_cast<std::int64_t>(count) + 1;
}
}  // namespace

Dma8237::Dma8237(Memory& memory, Clock& clock) : memory_(memory), clock_(clock) {
  reset();
}

Dma8237::~Dma8237() {
  for (Channel& c : channels_) clock_.cancel(c.event);
}

void Dma8237::reset() {
  for (Channel& c : channels_) {
    clock_.cancel(c.event);
    Device device = std::move(c.device);
    c = Channel{};
    c.device = std::move(device);
  }
  controllers_ = {};
  pages_ = {};
}

void Dma8237::attach(PortBus& bus) {
  bus.attach(0x00, 0x0F, this);
  bus.attach(0x80, 0x8F, this);
  bus.attach(0xC0, 0xDF, this);
}

void Dma8237::connect(int channel, Device device) {
  channels_[channel].device = std::move(device);
}

int Dma8237::controllerOf(std::uint16_t port) {
  return port >= 0xC0 ? 1 : 0;
}

// The second controller sits on the even ports: its A0 is the bus's A1.
int Dma8237::registerOf(std::uint16_t port) {
  return port >= 0xC0 ? ((port - 0xC0) >> 1) & 0xF : port & 0xF;
}

int Dma8237::pagePortOf(int channel) {
  static constexpr std::array<int, 8> ports = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  return ports[channel] - 0x80;
}

Time Dma8237::unitPeriod(const Channel& c) const {
  return std::max(dmaUnitTimeUs * psPerMicrosecond, c.devicePeriod);
}

bool Dma8237::ready(int channel) const {
  const Channel& c = channels_[channel];
  const Controller& k = controllers_[channel >> 2];
  return channel != 4 && !c.masked && (c.request || c.softwareRequest) && !(k.command & 0x04) &&
         !cascadeMode(c.mode);
}

Time Dma8237::completionTime(int channel) const {
  const Channel& c = channels_[channel];
  if (!c.active) return -1;
  return c.start + remaining(c.count) * unitPeriod(c);
}

// Moves the units whose time has passed, leaving the last one to the
// completion event so that terminal count is reached in one place.
void Dma8237::settle(int channel) {
  Channel& c = channels_[channel];
  if (!c.active) return;
  const Time period = unitPeriod(c);
  const std::int64_t due = std::min((clock_.now() - c.start) / period, remaining(c.count) - 1);
  moveUnits(channel, due);
  c.start += due * period;
}

void Dma8237::settleAll() {
  for (int ch = 0; ch < 8; ++ch) settle(ch);
}

void Dma8237::update(int channel) {
  Channel& c = channels_[channel];
  settle(channel);
  const bool wasActive = c.active;
  clock_.cancel(c.event);
  c.event = 0;
  c.active = ready(channel);
  if (!c.active) return;
  // A transfer that goes on keeps the time its current unit has already had.
  if (!wasActive) c.start = clock_.now();
  c.event = clock_.schedule(completionTime(channel), [this, channel] { complete(channel); });
}

// Moves units in runs that stay inside the channel's 64 KiB (128 KiB) block
// and go upwards; a decrementing channel moves one unit at a time.
void Dma8237::moveUnits(int channel, std::int64_t units) {
  Channel& c = channels_[channel];
  const std::uint8_t page = pages_[pagePortOf(channel)];
  const bool word = channel >= 4;
  const bool down = c.mode & modeDecrement;
  const std::uint32_t unitBytes = word ? 2 : 1;
  std::array<std::uint8_t, 512> absent;  // what the bus reads where no memory answers
  while (units > 0) {
    const std::int64_t toBlockEnd = 0x10000 - static_cast<std::int64_t>(c.address);
    const auto run = static_cast<std::size_t>(down ? 1 : std::min(units, toBlockEnd));
    const std::uint32_t at =
        word ? (static_cast<std::uint32_t>(page & 0xFE) << 16) | (c.address << 1)
             : (static_cast<std::uint32_t>(page) << 16) | c.address;
    // The machine has its first MiB only: nothing answers above it. A run
    // lies in one block, wholly below the MiB or wholly above it.
    const bool present = at + unitBytes - 1 < conventionalBytes;
    const std::size_t chunk = present ? run : std::min(run, absent.size() / unitBytes);
    switch (transferType(c.mode)) {
      case transferRead:
        if (!c.device.fromMemory) break;
        if (present) {
          c.device.fromMemory(memory_.at(at), chunk);
        } else {
          absent.fill(0xFF);
          c.device.fromMemory(absent.data(), chunk);
        }
        break;
      case transferWrite:
        if (present && c.device.toMemory) {
          c.device.toMemory(memory_.at(at), chunk);
        } else if (present) {
          std::fill_n(memory_.at(at), chunk * unitBytes, std::uint8_t{0xFF});
        } else if (c.device.toMemory) {
          c.device.toMemory(absent.data(), chunk);
        }
        break;
      default:  // verify: the cycles run, nothing moves
        break;
    }
    c.address = static_cast<std::uint16_t>(down ? c.address - 1 : c.address + chunk);
    c.count = static_cast<std::uint16_t>(c.count - chunk);
    units -= static_cast<std::int64_t>(chunk);
  }
}

void Dma8237::complete(int channel) {
  Channel& c = channels_[channel];
  c.event = 0;
  const std::int64_t units = remaining(c.count);
  moveUnits(channel, units);
  c.active = false;
  c.start = clock_.now();
  controllers_[channel >> 2].status |= static_cast<std::uint8_t>(1u << (channel & 3));
  if (c.mode & modeAutoInit) {
    c.address = c.baseAddress;
    c.count = c.baseCount;
  } else {
    c.masked = true;
  }
  c.softwareRequest = false;
  // The device hears of it last: it may drop its request or start again.
  if (c.device.terminalCount) c.device.terminalCount();
  update(channel);
}

void Dma8237::setRequest(int channel, bool active, Time unitPeriod) {
  Channel& c = channels_[channel];
  settle(channel);
  c.request = active;
  if (active) c.devicePeriod = unitPeriod;
  update(channel);
}

Time Dma8237::readyTime(std::uint16_t port, Time now) {
  if (port >= 0x80 && port <= 0x8F) return now;
  const int controller = controllerOf(port);
  if (registerOf(port) != 8 || controllers_[controller].status & 0x0F) return now;
  // A poll of the status waits for the next terminal count.
  Time soonest = -1;
  for (int i = 0; i < 4; ++i) {
    const Time t = completionTime(controller * 4 + i);
    if (t >= 0 && (soonest < 0 || t < soonest)) soonest = t;
  }
  return soonest > now ? soonest : now;
}

std::uint8_t Dma8237::readRegister(int controller, int reg) {
  Controller& k = controllers_[controller];
  if (reg < 8) {
    Channel& c = channels_[controller * 4 + (reg >> 1)];
    settle(controller * 4 + (reg >> 1));
    const std::uint16_t value = reg & 1 ? c.count : c.address;
    const bool high = k.flipFlop;
    k.flipFlop = !k.flipFlop;
    return static_cast<std::uint8_t>(high ? value >> 8 : value);
  }
  switch (reg) {
    case 8: {
      std::uint8_t requests = 0;
      for (int i = 0; i < 4; ++i) {
        const Channel& c = channels_[controller * 4 + i];
        if (c.request || c.softwareRequest) requests |= static_cast<std::uint8_t>(0x10 << i);
      }
      const std::uint8_t value = static_cast<std::uint8_t>((k.status & 0x0F) | requests);
      k.status = 0;
      return value;
    }
    case 0xF: {
      std::uint8_t masks = 0xF0;
      for (int i = 0; i < 4; ++i) {
        if (channels_[controller * 4 + i].masked) masks |= static_cast<std::uint8_t>(1u << i);
      }
      return masks;
    }
    default:
      return 0xFF;
  }
}

void Dma8237::writeRegister(int controller, int reg, std::uint8_t value) {
  Controller& k = controllers_[controller];
  const int first = controller * 4;
  if (reg < 8) {
    const int channel = first + (reg >> 1);
    Channel& c = channels_[channel];
    const auto merge = [&](std::uint16_t old) {
      return static_cast<std::uint16_t>(k.flipFlop ? (old & 0x00FF) | (value << 8)
                                                   : (old & 0xFF00) | value);
    };
    if (reg & 1) {
      c.baseCount = c.count = merge(c.baseCount);
    } else {
      c.baseAddress = c.address = merge(c.baseAddress);
    }
    k.flipFlop = !k.flipFlop;
    update(channel);
    return;
  }
  switch (reg) {
    case 8:
      k.command = value;
      break;
    case 9:
      channels_[first + (value & 3)].softwareRequest = value & 0x04;
      break;
    case 0xA:
      channels_[first + (value & 3)].masked = value & 0x04;
      break;
    case 0xB:
      channels_[first + (value & 3)].mode = value;
      break;
    case 0xC:
      k.flipFlop = false;
      break;
    case 0xD:
      k = Controller{};
      for (int i = 0; i < 4; ++i) channels_[first + i].masked = true;
      break;
    case 0xE:
      for (int i = 0; i < 4; ++i) channels_[first + i].masked = false;
      break;
    case 0xF:
      for (int i = 0; i < 4; ++i) channels_[first + i].masked = value & (1u << i);
      break;
    default:
      break;
  }
  for (int i = 0; i < 4; ++i) update(first + i);
}

std::uint8_t Dma8237::in8(std::uint16_t port) {
  if (port >= 0x80 && port <= 0x8F) return pages_[port - 0x80];
  return readRegister(controllerOf(port), registerOf(port));
}

void Dma8237::out8(std::uint16_t port, std::uint8_t value) {
  // Units already due move with the addresses and pages they were due under.
  settleAll();
  if (port >= 0x80 && port <= 0x8F) {
    pages_[port - 0x80] = value;
    return;
  }
  writeRegister(controllerOf(port), registerOf(port), value);
}

}  // namespace platform
