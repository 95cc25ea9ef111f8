#include "host/run_options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace host {

void addRunOptions(CLI::App& app, RunOptions& options) {
  app.add_option("--data", options.dataDir,
                 "folder with the packed data files (the current directory)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--port-log", options.portLog, "write every port access to FILE");
  app.add_option("--time", options.timeOfDay, "time of day at start, HH:MM:SS.hh (12:34:56.78)")
      ->check([](const std::string& text) {
        return parseTimeOfDay(text) ? std::string() : std::string("expected HH:MM:SS.hh");
      });
  app.add_option("--ultrasnd", options.ultrasnd,
                 "the ULTRASND value the show sees (the host's, else 220,1,1,5,5)");
}

std::optional<platform::TimeOfDay> parseTimeOfDay(const std::string& text) {
  unsigned h = 0, m = 0, s = 0, c = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u%n", &h, &m, &s, &used) != 3) return std::nullopt;
  if (text[static_cast<std::size_t>(used)] == '.') {
    int more = 0;
    if (std::sscanf(text.c_str() + used, ".%2u%n", &c, &more) != 1) return std::nullopt;
    used += more;
  }
  if (static_cast<std::size_t>(used) != text.size() || h > 23 || m > 59 || s > 59 || c > 99)
    return std::nullopt;
  return platform::TimeOfDay{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m),
                             static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(c)};
}

platform::Machine::Config machineConfig(const RunOptions& options) {
  platform::Machine::Config config;
  config.dos.dataDir = std::filesystem::absolute(options.dataDir);
  if (options.ultrasnd) {
    config.dos.ultrasnd = *options.ultrasnd;
  } else if (const char* value = std::getenv("ULTRASND")) {
    config.dos.ultrasnd = value;
  }
  if (options.timeOfDay) config.dos.startTime = *parseTimeOfDay(*options.timeOfDay);
  config.portLogPath = options.portLog;
  return config;
}

}  // namespace host
