// demo-lab: runs one scene, or one step of the timeline, on a state folder and
// a scripted song, and writes the state it leaves.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "demo/timeline.h"
#include "tools/demo-lab/lab_machine.h"
#include "tools/demo-lab/lab_state.h"
#include "tools/demo-lab/scene_table.h"
#include "tools/demo-lab/script.h"

namespace {

// Exit code for a command line that cannot be used; failures while reading, running or writing
// give badFile.
constexpr int badArguments = 2;
constexpr int badFile = 1;

// Reads in binary mode, so carriage returns reach the script parser, which treats them as spaces.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw lab::BadFile("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RunOptions {
  std::filesystem::path state;
  std::filesystem::path script;
  std::filesystem::path out;
  std::filesystem::path data = ".";
};

// Shared by the scene and step commands. The options object is bound by reference and filled
// during parsing, so it must outlive the parse.
void addRunOptions(CLI::App& command, RunOptions& options) {
  command.add_option("--state", options.state, "state folder to start from")->required();
  command.add_option("--script", options.script, "script: one line per frame")->required();
  command.add_option("--out", options.out, "folder for the state left behind")->required();
  command.add_option("--data", options.data, "folder with the packed pictures");
}

// Carries a run from input folder to output folder: read the state and script, load the machine,
// call run() with the scripted song in place, then save. The scene or step arrives as a callable
// without arguments, its parameters already captured.
template <typename Run>
void runOnState(const RunOptions& options, Run run) {
  // Both inputs are read and checked before the machine is built, so a bad folder or script ends
  // the run before anything is emulated or written.
  const lab::LabState start = lab::readState(options.state);
  std::vector<lab::ScriptLine> lines = lab::parseScript(readText(options.script));
  lab::LabMachine machine(options.data);
  machine.load(start);
  int frames = 0;
  {
    // The inner block limits the scripted song to the run: its destructor puts the player's
    // queries back before the state is saved, also when run() throws.
    lab::ScriptedMusic music(std::move(lines));
    run();
    // Must be read inside the block, while the song object still exists.
    frames = music.framesUsed();
  }
  lab::writeState(machine.save(), options.out, frames);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the show's scenes and timeline steps on a scripted song."};
  app.require_subcommand(1);

  CLI::App* init = app.add_subcommand("init", "write the state of the program at start");
  std::filesystem::path initOut;
  std::string seed = "0,0";
  init->add_option("--out", initOut, "folder to write")->required();
  init->add_option("--seed", seed, "generator words LOW,HIGH (default 0,0)");

  CLI::App* scene = app.add_subcommand("scene", "run one scene with its last order");
  std::string sceneName;
  int endOrder = 0;
  RunOptions sceneOptions;
  scene->add_option("NAME", sceneName, "the scene's name in the code")->required();
  scene->add_option("END_ORDER", endOrder, "last order position")
      ->required()
      ->check(CLI::Range(0, 255));
  addRunOptions(*scene, sceneOptions);

  CLI::App* step = app.add_subcommand("step", "run one timeline step");
  int stepNumber = 0;
  RunOptions stepOptions;
  // This fixed range is checked during parsing; the timeline's own step count is checked again
  // before the run.
  step->add_option("K", stepNumber, "the step, from 1")->required()->check(CLI::Range(1, 21));
  addRunOptions(*step, stepOptions);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit() prints the help text or the error message. It returns 0 for a help request, and every
    // other code is folded into badArguments.
    const int code = app.exit(e);
    return code == 0 ? 0 : badArguments;
  }

  try {
    if (*init) {
      std::uint16_t low = 0;
      std::uint16_t high = 0;
      char comma = 0;
      std::istringstream words(seed);
      unsigned long l = 0;
      unsigned long h = 0;
      // The whole text must be consumed: "12,34" gives 12 and 34 and ends the stream, while
      // "12,34x" leaves a character behind and is refused. Reading into unsigned long lets 65536
      // be seen as too large instead of being cut to 0.
      if (!(words >> l >> comma >> h) || comma != ',' || !words.eof() || l > 0xFFFF || h > 0xFFFF) {
        std::cerr << "demo-lab: --seed must be LOW,HIGH with two numbers 0..65535\n";
        return badArguments;
      }
      low = static_cast<std::uint16_t>(l);
      high = static_cast<std::uint16_t>(h);
      // A fresh LabState has zeroed buffers, DAC and variables, so only the two generator words
      // need setting.
      lab::LabState state;
      state.vars.randomLow = low;
      state.vars.randomHigh = high;
      lab::writeState(state, initOut, 0);
    } else if (*scene) {
      const lab::NamedScene* found = lab::findScene(sceneName);
      if (found == nullptr) {
        std::cerr << "demo-lab: no scene is named " << sceneName << '\n';
        return badArguments;
      }
      // END_ORDER was limited to 0..255 during parsing, so the narrowing keeps its value.
      runOnState(sceneOptions, [&] { found->run(static_cast<std::uint8_t>(endOrder)); });
    } else {
      if (stepNumber > timelineStepCount) {
        std::cerr << "demo-lab: the timeline has " << timelineStepCount << " steps\n";
        return badArguments;
      }
      runOnState(stepOptions, [&] { runTimelineStep(stepNumber); });
    }
  } catch (const lab::BadFile& e) {
    std::cerr << "demo-lab: " << e.what() << '\n';
    return badFile;
  } catch (const std::exception& e) {
    // Other exceptions, such as the one for failing to allocate work buffers, end with the same
    // exit code as a bad file.
    std::cerr << "demo-lab: " << e.what() << '\n';
    return badFile;
  }
  return 0;
}
