// The device log's command line, shared by the show and the tools that run
// the player: --log CHANNELS and --log-file FILE.
#pragma once

#include <optional>
#include <string>

#include "platform/device_log.h"

namespace CLI {
class App;
}

namespace host {

struct LogOptions {
  std::optional<std::string> channels;  // as given: "gf1,dma"
  std::optional<std::string> file;
};

void addLogOptions(CLI::App& app, LogOptions& options);

// What the machine is to log; nothing without --log.
platform::LogConfig logConfig(const LogOptions& options);

}  // namespace host
