// songmaker: compiles the score into the show's S3M song.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "host/command_line.h"
#include "tools/songmaker/arranger.h"
#include "tools/songmaker/level_model.h"
#include "tools/songmaker/report.h"
#include "tools/songmaker/s3m_writer.h"
#include "tools/songmaker/score.h"

namespace {

// Hands back the code it was given, so a caller can report the problem and leave main in a single
// return statement. The text goes to stderr, apart from the summary on stdout.
int fail(const std::string& message, int code) {
  std::cerr << "songmaker: " << message << "\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Compiles a score into an S3M module, synthesising its instruments.", "songmaker"};
  std::string scorePath, outPath, levelsPath, scriptPath;
  std::vector<int> solo;
  bool summary = false;
  app.add_option("SCORE", scorePath, "the score text")->required()->type_name("FILE");
  app.add_option("--out", outPath, "the S3M file to write")->required()->type_name("FILE");
  app.add_option("--solo", solo, "keep only these channels' notes, 0 to 15 (to measure a part alone)")
      ->delimiter(',')
      ->type_name("CHANNEL")
      ->check(CLI::Range(0, 15).description(""));
  app.add_option("--levels", levelsPath, "write the modelled channel levels per section to FILE")
      ->type_name("FILE");
  app.add_option("--script", scriptPath,
                 "write the modelled levels frame by frame, as a demo-lab script, to FILE")
      ->type_name("FILE");
  app.add_flag("--summary", summary, "print channels, orders, sizes and length");
  // A value here ends the run at once and becomes the exit code; without one the run goes on.
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;

  std::ifstream in(scorePath, std::ios::binary);
  if (!in) return fail("cannot read " + scorePath, 1);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  songmaker::Song song;
  std::vector<std::uint8_t> module;
  try {
    song = songmaker::arrange(songmaker::parseScore(text), solo);
    module = songmaker::writeS3m(song);
  } catch (const songmaker::ScoreError& error) {
    // The message is kept from its first colon on, with the path and line put in place of whatever
    // came before it. The colon must be there, because substr throws when told to start at npos.
    return fail(scorePath + ":" + std::to_string(error.line()) +
                    std::string(error.what()).substr(std::string(error.what()).find(':')),
                1);
  } catch (const std::runtime_error& error) {
    return fail(scorePath + ": " + error.what(), 1);
  }

  // Opened, and so truncated, only after the whole module has been made: a score that fails to
  // compile leaves an earlier output file as it was.
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(module.data()),
            static_cast<std::streamsize>(module.size()));
  // Closing flushes the buffer, so a write that fails only at that point still shows in the stream
  // state tested next.
  out.close();
  if (!out) return fail("cannot write " + outPath, 1);

  if (summary) std::cout << songmaker::summaryReport(song, module.size());
  if (!levelsPath.empty()) {
    std::ofstream levels(levelsPath, std::ios::trunc);
    levels << songmaker::summaryReport(song, module.size())
           << songmaker::levelReport(song, songmaker::modelLevels(song));
    levels.close();
    if (!levels) return fail("cannot write " + levelsPath, 1);
  }
  // The levels are modelled afresh here, since --script can be given without --levels.
  if (!scriptPath.empty()) {
    std::ofstream script(scriptPath, std::ios::trunc);
    script << songmaker::frameScript(songmaker::modelLevels(song));
    script.close();
    if (!script) return fail("cannot write " + scriptPath, 1);
  }
  return 0;
}
