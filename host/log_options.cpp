/*
 * Adds the two log options to a command line and turns what was given into the machine's log
 * configuration. The channel parser serves twice: as the check on --log, where a bad name becomes
 * an error message, and again in logConfig() to get the channels themselves.
 */
#include "host/log_options.h"

#include <CLI/CLI.hpp>

namespace host {

namespace {

std::string channelList() {
  std::string list;
  for (const std::string_view name : platform::logChannelNames)
    list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

}  // namespace

void addLogOptions(CLI::App& app, LogOptions& options) {
  CLI::Option* channels =
      app.add_option("--log", options.channels,
                     "print one line per event of these devices, named and separated by commas (" +
                         channelList() + ", or all) to stderr or the --log-file")
          ->type_name("CHANNELS")
          ->check([](const std::string& text) {
            std::string bad;
            // CLI11 takes an empty string as accepted and other text as the error message.
            if (platform::parseLogChannels(text, bad)) return std::string();
            return "no log channel \"" + bad + "\"; the channels are " + channelList() + " and all";
          });
  app.add_option("--log-file", options.file, "with --log, write the lines to FILE")
      ->type_name("FILE")
      ->needs(channels);
}

platform::LogConfig logConfig(const LogOptions& options) {
  platform::LogConfig config;
  if (!options.channels) return config;
  std::string bad;
  // The 0 is for text the parser rejects, which can only come from options not filled through the
  // check above.
  config.channels = platform::parseLogChannels(*options.channels, bad).value_or(0);
  config.path = options.file;
  return config;
}

}  // namespace host
