/*
 * Parses a list of channel names into a bit set, then writes timestamped lines to standard error
 * or to a file, with a name's index in logChannelNames serving as its bit.
 */
#include "platform/device_log.h"

#include <cstdarg>
#include <stdexcept>

namespace platform {

std::optional<LogChannels> parseLogChannels(std::string_view list, std::string& bad) {
  LogChannels channels = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = list.find(',', at);
    const std::string_view name =
        list.substr(at, comma == std::string_view::npos ? comma : comma - at);
    if (name == "all") {
      channels |= (LogChannels{1} << logChannelNames.size()) - 1;
    } else {
      // The index found is the bit: "gf1,dma" sets bits 0 and 1 and gives 3. An empty list or a
      // trailing comma yields an empty name, which matches nothing and fails.
      std::size_t i = 0;
      while (i < logChannelNames.size() && logChannelNames[i] != name) ++i;
      if (i == logChannelNames.size()) {
        bad = name;
        return std::nullopt;
      }
      channels |= LogChannels{1} << i;
    }
    if (comma == std::string_view::npos) return channels;
    at = comma + 1;
  }
}

DeviceLog::DeviceLog(const Clock& clock, const LogConfig& config)
    : clock_(clock), channels_(config.channels), out_(stderr) {
  if (config.path) {
    // file_ owns only what is opened here, so standard error is never closed.
    file_.reset(std::fopen(config.path->c_str(), "w"));
    if (!file_) throw std::runtime_error("cannot write the device log " + *config.path);
    out_ = file_.get();
  }
}

void DeviceLog::line(LogChannel channel, const char* format, ...) {
  char text[256];
  std::va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 255 characters.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const double seconds = static_cast<double>(clock_.now()) / static_cast<double>(psPerSecond);
  const std::lock_guard guard(mutex_);
  std::fprintf(out_, "%.6f %s %s\n", seconds,
               logChannelNames[static_cast<std::size_t>(channel)].data(), text);
}

}  // namespace platform
