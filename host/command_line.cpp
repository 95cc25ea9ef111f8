/*
 * Turns argv into a filled-in CLI::App or into the exit code main should return. parseCommandLine
 * sets the name, the version flag and the help's wording before it parses, because --help prints
 * during that parse. A failed parse is reworded by problemText and leaves through usageError,
 * which also serves problems found after parsing. The validators follow CLI11's convention: an
 * empty string accepts the value, any other text is the refusal.
 */
#include "host/command_line.h"

#include <cctype>
#include <filesystem>
#include <iostream>

#include "host/build_version.h"

namespace host {

namespace {

// CLI11's messages in the project's voice: lower case, the program's own
// words for its commands.
std::string problemText(const CLI::App& app, const CLI::ParseError& error) {
  std::string text = error.what();
  const std::string_view extra = "The following argument was not expected: ";
  const std::string_view extras = "The following arguments were not expected: ";
  // The prefixes must match CLI11's wording exactly; a message that matches none of them passes
  // through with at most its first letter changed.
  if (text.starts_with(extra)) {
    text = "unexpected argument " + text.substr(extra.size());
  } else if (text.starts_with(extras)) {
    text = "unexpected arguments " + text.substr(extras.size());
  } else if (text == "A subcommand is required") {
    std::string names;
    // The accept-all filter matters: without a filter CLI11 returns only the commands that were
    // parsed, and here none was.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
      names += (names.empty() ? "" : ", ") + command->get_name();
    text = "a command is required: " + names;
  } else if (const std::string_view convert = "Could not convert: "; text.starts_with(convert)) {
    text = text.substr(convert.size());
    // "--rate = abc" becomes "--rate: abc is not a valid value"; the 3 skips " = ".
    if (const auto equals = text.find(" = "); equals != std::string::npos)
      text = text.substr(0, equals) + ": " + text.substr(equals + 3) + " is not a valid value";
  }
  // "Value ..." becomes "value ...", but a name such as FILE stays as it is.
  if (text.size() > 1 && std::islower(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The help in one voice: lower-case descriptions, "Commands", and a
// positional shown by its name alone ("FILE", not "FILE TEXT").
void shapeHelp(CLI::App& app) {
  app.set_help_flag("-h,--help", "print this help and exit");
  for (CLI::Option* option : app.get_options()) {
    if (option->get_positional()) option->type_name("");
  }
  for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    command->group("Commands");
    // Recursion gives commands nested at any depth the same help flag and wording.
    shapeHelp(*command);
  }
}

}  // namespace

std::string versionText(std::string_view program) {
  return std::string(program) + " " + buildVersion + " (commit " + buildCommit + ")";
}

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
  // The name it was called by, without its folder: "qzk", not "./build/bin/qzk".
  if (argc > 0 && argv[0][0] != '\0') app.name(std::filesystem::path(argv[0]).filename());
  // Reads the app's name, so it has to come after the name is set from argv[0].
  app.set_version_flag("--version", versionText(app.get_name()),
                       "print the version and the commit it was built from");
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("SUBCOMMANDS", "COMMANDS");
  shapeHelp(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions with exit code 0, and app.exit prints their
    // text. Any other error gets this project's code instead of CLI11's own.
    if (e.get_exit_code() == 0) return app.exit(e);
    return usageError(app, problemText(app, e));
  }
  return std::nullopt;
}

int usageError(const CLI::App& app, std::string_view problem) {
  std::cerr << app.get_name() << ": " << problem << " (see --help)\n";
  return usageErrorCode;
}

CLI::Validator notStandardStream(const std::string& why) {
  // The lambda holds its own copy of the reason, since the validator outlives this call.
  return CLI::Validator(
      [why](const std::string& text) {
        return isStandardStream(text) ? "- (standard input or output) will not do: " + why
                                      : std::string();
      },
      "");
}

CLI::Validator wholeNumberIn(long long low, long long high) {
  return CLI::Validator(
      [=](const std::string& text) {
        long long value = 0;
        std::size_t used = 0;
        // std::stoll would skip leading blanks, so " 5" is refused here by its characters.
        bool ok = !text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos;
        try {
          if (ok) value = std::stoll(text, &used);
        } catch (const std::exception&) {
          ok = false;
        }
        // "5-3" passes the character test, but stoll stops after one character, so used is 1 of 3
        // and it is refused. A number too large for long long throws and ends in the same message.
        if (ok && used == text.size() && value >= low && value <= high) return std::string();
        return text + " is not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
      },
      "");
}

}  // namespace host
