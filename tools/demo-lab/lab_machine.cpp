#include "tools/demo-lab/lab_machine.h"

#include <algorithm>

#include "demo/main_sequence.h"
#include "demo/scenes/jumping_square_scene.h"
#include "demo/scenes/wire_scene.h"
#include "demo/timeline.h"
#include "screen/primitives.h"

namespace lab {

namespace {

constexpr std::uint8_t graphicsMode = 0x13;
constexpr std::uint16_t segmentParagraphs = 0x1000;
constexpr std::uint16_t dacWriteIndex = 0x3C8;
constexpr std::uint16_t dacData = 0x3C9;

std::uint8_t* allocateSegment() {
  const auto block = pc::dos().allocate(segmentParagraphs);
  if (!block.ok()) throw std::runtime_error("no memory for the work buffers");
  return pc::memoryAt(block.value);
}

}  // namespace

platform::Machine::Config LabMachine::configFor(const std::filesystem::path& dataFolder) {
  platform::Machine::Config config;
  config.dos.dataDir = dataFolder;
  config.idealPacing = false;
  return config;
}

LabMachine::LabMachine(const std::filesystem::path& dataFolder)
    : machine_(configFor(dataFolder)), binding_(machine_) {
  pc::setVideoMode(graphicsMode);
  screen = pc::videoMemory();
  backBuffer = allocateSegment();
  pictureBuffer = allocateSegment();
  scratchBuffer = allocateSegment();
}

LabMachine::~LabMachine() {
  screen = backBuffer = pictureBuffer = scratchBuffer = nullptr;
}

void LabMachine::load(const LabState& state) {
  std::copy(state.screen.begin(), state.screen.end(), screen);
  std::copy(state.back.begin(), state.back.end(), backBuffer);
  std::copy(state.picture.begin(), state.picture.end(), pictureBuffer);
  std::copy(state.scratch.begin(), state.scratch.end(), scratchBuffer);
  std::copy(state.palette.begin(), state.palette.end(), workPalette);
  pc::outPort8(dacWriteIndex, 0);
  for (const std::uint8_t component : state.dac) pc::outPort8(dacData, component);
  std::copy(state.wave.begin(), state.wave.end(), waveTables);
  phase1 = state.vars.phase1;
  phase2 = state.vars.phase2;
  sceneChoice = state.vars.sceneChoice;
  randomLow = state.vars.randomLow;
  randomHigh = state.vars.randomHigh;
  lcgSeed = state.vars.lcgSeed;
  squareShift = state.vars.squareShift;
}

LabState LabMachine::save() {
  LabState state;
  std::copy_n(screen, LabState::bufferBytes, state.screen.begin());
  std::copy_n(backBuffer, LabState::bufferBytes, state.back.begin());
  std::copy_n(pictureBuffer, LabState::bufferBytes, state.picture.begin());
  std::copy_n(scratchBuffer, LabState::bufferBytes, state.scratch.begin());
  std::copy_n(workPalette, state.palette.size(), state.palette.begin());
  const auto& dac = machine_.vga().dac();
  std::copy(dac.begin(), dac.end(), state.dac.begin());
  std::copy_n(waveTables, LabState::waveEntries, state.wave.begin());
  state.vars = {phase1, phase2, sceneChoice, randomLow, randomHigh, lcgSeed, squareShift};
  return state;
}

}  // namespace lab
