// demo-lab: runs one scene, or one step of the timeline, on a state folder and
// a scripted song, and writes the state it leaves.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "host/command_line.h"
#include "host/frame_image.h"
#include "host/png_file.h"
#include "host/standard_descriptors.h"
#include "screen/primitives.h"
#include "tools/demo-lab/lab_machine.h"
#include "tools/demo-lab/lab_state.h"
#include "tools/demo-lab/scene_table.h"
#include "tools/demo-lab/script.h"

namespace {

namespace fs = std::filesystem;

// Exit status for any standard exception that reaches main, not just for an unreadable file.
constexpr int badFile = 1;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw lab::BadFile("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RunOptions {
  fs::path state;
  fs::path script;
  fs::path out;
  fs::path data = ".";
  std::optional<fs::path> png;
};

// The options are bound to the fields by reference and filled in while the command line is parsed,
// so `options` must live until then. `data` and `png` keep their defaults when not given.
void addRunOptions(CLI::App& command, RunOptions& options) {
  command
      .add_option("--state", options.state, "state folder to start from (demo-lab init makes one)")
      ->required()
      ->type_name("DIR");
  command.add_option("--script", options.script, "the song's script: one line per frame (below)")
      ->required()
      ->type_name("FILE");
  command.add_option("--out", options.out, "folder for the state left behind, made if need be")
      ->required()
      ->type_name("DIR");
  command.add_option("--data", options.data, "folder with the packed pictures (the current one)")
      ->type_name("DIR");
  command
      .add_option("--png", options.png,
                  "also write every frame the run draws as DIR/frame-NNNNNN.png, made if need "
                  "be")
      ->type_name("DIR");
}

// Writes each frame the scenes finish as a PNG of the screen in the DAC's colours.
class FramePictures {
 public:
  // Keeps a reference to the machine, which must therefore outlive this object; runOnState
  // declares the machine first.
  FramePictures(const fs::path& folder, platform::Machine& machine)
      : folder_(folder), machine_(machine) {
    fs::create_directories(folder_);
  }

  void frameDone() {
    std::vector<std::uint8_t> rgb(host::rgbFrameBytes);
    host::toRgb(screen, machine_.vga().dac().data(), rgb.data());
    char name[32];
    // The number is taken before it is raised, so the first picture is frame-000000.png and
    // frames_ ends as the number written.
    std::snprintf(name, sizeof name, "frame-%06d.png", frames_++);
    host::writePng(folder_ / name, rgb.data(), host::frameWidth, host::frameHeight);
  }

  int frames() const { return frames_; }

 private:
  fs::path folder_;
  platform::Machine& machine_;
  int frames_ = 0;
};

// Reads the state and the script before it builds the machine, so bad input ends the run before
// any output exists. Then it loads the state, calls `run` with the scripted song in place, and
// writes what is left. An exception from `run` skips the writing of the state.
template <typename Run>
void runOnState(const RunOptions& options, Run run) {
  const lab::LabState start = lab::readState(options.state);
  std::vector<lab::ScriptLine> lines = lab::parseScript(readText(options.script));
  lab::LabMachine machine(options.data);
  machine.load(start);
  std::optional<FramePictures> pictures;
  if (options.png) pictures.emplace(*options.png, machine.machine());
  // Declared outside the block because the count is still needed once `music` is gone.
  int frames = 0;
  {
    // The callback holds `pictures` by reference and tests it on each call, so without --png it
    // does nothing. The inner block ends the life of `music` before the state is saved.
    lab::ScriptedMusic music(std::move(lines), [&pictures] {
      if (pictures) pictures->frameDone();
    });
    run();
    frames = music.framesUsed();
  }
  const lab::LabState left = machine.save();
  lab::writeState(left, options.out, frames);
  if (pictures) {
    std::cerr << "demo-lab: " << pictures->frames() << " frames in " << options.png->string()
              << "\n";
  }
  // Just a hint on the error stream: the state has been written by now and the exit status stays
  // 0.
  if (std::all_of(left.dac.begin(), left.dac.end(), [](std::uint8_t v) { return v == 0; })) {
    std::cerr << "demo-lab: the DAC is all zero, so every frame is black: a scene alone sets no "
                 "colours (a step does, or a --state whose dac.bin has them)\n";
  }
}

// Takes one number and leaves the stream right behind it, so that the caller can read the comma
// next. Values above 65535 are refused, not cut down; -1 wraps to a huge value and fails the same
// test.
std::optional<std::uint16_t> generatorWord(std::istringstream& words) {
  unsigned long value = 0;
  if (!(words >> value) || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  host::reserveStandardDescriptors();
  CLI::App app{"Runs the show's scenes and timeline steps on a scripted song.", "demo-lab"};
  // Exactly one subcommand must be given, so the last `else` in main can only mean `step`.
  app.require_subcommand(1);
  app.footer(
      "A run starts from a state folder (screen.bin, back.bin, picture.bin, scratch.bin, "
      "palette.bin, dac.bin, wave.bin, vars.json; demo-lab init writes the one at the program's "
      "start) and writes the state it leaves in the same form; .bin files are raw bytes.\n"
      "The script stands in for the song: one line per frame, whitespace separated,\n"
      "  order row esc level0 level1 ... level15\n"
      "(esc 0 or 1, levels 0 to 64, missing levels 0; '#' starts a comment line). A line answers "
      "every query of the scene until that frame's end test; when the lines run out, Esc is "
      "held and the scene ends. Example, three frames of order 2 with channel 1 loud in the "
      "second:\n"
      "  # order row esc levels...\n"
      "  2 0 0 10 0\n"
      "  2 1 0 10 60\n"
      "  2 2 0 10 0\n"
      "Example run: demo-lab init --out s0; demo-lab step 3 --state s0 --script song.txt "
      "--out s1 --data build/data --png frames\n"
      "demo-lab scenes lists every scene and step.");

  CLI::App* init = app.add_subcommand("init", "write the state of the program at start");
  fs::path initOut;
  std::string seed = "0,0";
  init->add_option("--out", initOut, "folder to write")->required()->type_name("DIR");
  init->add_option("--seed", seed, "generator words LOW,HIGH (default 0,0)")->type_name("LOW,HIGH");

  CLI::App* scenes = app.add_subcommand("scenes", "list every scene and step, one line each");

  CLI::App* scene = app.add_subcommand("scene", "run one scene with its last order");
  std::string sceneName;
  int endOrder = 0;
  RunOptions sceneOptions;
  scene->add_option("NAME", sceneName, "the scene, as demo-lab scenes lists them")->required();
  // The range check matters for the call below, which narrows the number to eight bits.
  scene->add_option("END_ORDER", endOrder, "last order position")
      ->required()
      ->check(host::wholeNumberIn(0, 255));
  addRunOptions(*scene, sceneOptions);

  CLI::App* step = app.add_subcommand("step", "run one timeline step");
  int stepNumber = 0;
  RunOptions stepOptions;
  step->add_option("K", stepNumber, "the step, from 1 to " + std::to_string(timelineStepCount))
      ->required()
      ->check(host::wholeNumberIn(1, timelineStepCount));
  addRunOptions(*step, stepOptions);

  // A value here means that parsing has settled the outcome, and it becomes the exit status;
  // otherwise the options are filled in and the run goes on.
  if (const auto code = host::parseCommandLine(app, argc, argv)) return *code;

  try {
    if (*init) {
      std::istringstream words(seed);
      char comma = 0;
      const auto low = generatorWord(words);
      words >> comma;
      const auto high = generatorWord(words);
      // For "1,2" the second number ends the text and sets eof. "1,2x" stops before the x, so eof
      // is not set and the seed is refused; "1;2" fails on the comma.
      if (!low || comma != ',' || !high || !words.eof()) {
        return host::usageError(app, "--seed must be LOW,HIGH with two numbers 0..65535");
      }
      // A new LabState is all zero, so the two generator words are the only values that can differ
      // from that in the folder written.
      lab::LabState state;
      state.vars.randomLow = *low;
      state.vars.randomHigh = *high;
      lab::writeState(state, initOut, 0);
    } else if (*scenes) {
      std::cout << lab::sceneList();
    } else if (*scene) {
      const lab::NamedScene* found = lab::findScene(sceneName);
      if (found == nullptr) {
        // The list is printed first because the message that follows says it is above.
        std::cerr << lab::sceneList();
        return host::usageError(app, "no scene is named " + sceneName + "; the list is above");
      }
      // The lambda is called once the state is loaded and the scripted song is in place; the cast
      // loses nothing, as END_ORDER was held to 0..255.
      runOnState(sceneOptions, [&] { found->run(static_cast<std::uint8_t>(endOrder)); });
    } else {
      runOnState(stepOptions, [&] { runTimelineStep(stepNumber); });
    }
  } catch (const std::exception& e) {
    // Faults in the state folder or the script, and a failed allocation in LabMachine, all end up
    // here as one line of text.
    std::cerr << "demo-lab: " << e.what() << '\n';
    return badFile;
  }
  return 0;
}
