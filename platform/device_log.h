// A readable log of what the emulated devices do, one line per event, for
// whoever wants to see what a program asked of the card, the DMA controller,
// the interrupt controllers, the timer, DOS, the VGA or the keyboard:
//
//   0.013210 gf1 voice 3 Frequency Control = 0x1a2b
//   0.020544 dma ch1 mode 0x49 (single, read, auto-init off)
//   0.031002 pic irq 9 raised
//   0.000000 dos open "VORLEK2.S3M" -> handle 5
//
// Each line begins with the machine's time in seconds. The machine gives the
// log only to the devices whose channels are on, so a device with no log pays
// one test of a pointer per event and formats nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform {

enum class LogChannel { gf1, dma, pic, pit, dos, vga, kbd };

constexpr std::array<std::string_view, 7> logChannelNames = {"gf1", "dma", "pic", "pit",
                                                             "dos", "vga", "kbd"};

// A set of channels, one bit each.
using LogChannels = std::uint32_t;

constexpr LogChannels logChannelBit(LogChannel channel) {
  return LogChannels{1} << static_cast<int>(channel);
}

// The channels of a list of names separated by commas ("gf1,dma,pic"); "all"
// stands for every channel. Nullopt, with the offending name in `bad`, for a
// name that is none of them or an empty list.
std::optional<LogChannels> parseLogChannels(std::string_view list, std::string& bad);

// What the machine logs: the channels, and the file the lines go to (standard
// error without one).
struct LogConfig {
  LogChannels channels = 0;
  std::optional<std::string> path;
};

class DeviceLog {
 public:
  // Throws std::runtime_error when the file cannot be written.
  DeviceLog(const Clock& clock, const LogConfig& config);

  bool has(LogChannel channel) const { return (channels_ & logChannelBit(channel)) != 0; }

  // One line: the time, the channel's name and the text made of format and
  // its arguments as printf makes it. Safe from any thread.
  void line(LogChannel channel, const char* format, ...) __attribute__((format(printf, 3, 4)));

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  const Clock& clock_;
  LogChannels channels_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::FILE* out_;
  std::mutex mutex_;
};

}  // namespace platform
